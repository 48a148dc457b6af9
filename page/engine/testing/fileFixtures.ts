/**
 * Small hand-built audio files for intake tests: AIFF (which the engine never writes) and RIFF
 * files with arbitrary extra chunks.
 */

/** An 80-bit extended-precision encoding of a positive integer (AIFF sample rates). */
export function extended80(value: number): Uint8Array {
  const out = new Uint8Array(10);
  if (value <= 0) return out;
  const exponent = Math.floor(Math.log2(value));
  const mantissa = BigInt(Math.round(value)) << BigInt(63 - exponent);
  const word = exponent + 16383;
  out[0] = word >> 8;
  out[1] = word & 0xff;
  for (let i = 0; i < 8; i++) out[2 + i] = Number((mantissa >> BigInt(56 - 8 * i)) & 0xffn);
  return out;
}

/** A 16-bit big-endian AIFF file of the given channels. */
export function writeAiff16(channels: Float32Array[], rateHz: number): Uint8Array {
  const frames = channels[0].length;
  const dataBytes = frames * channels.length * 2;
  const out = new Uint8Array(12 + 26 + 16 + dataBytes);
  const view = new DataView(out.buffer);
  putTag(out, 0, "FORM");
  view.setUint32(4, out.length - 8);
  putTag(out, 8, "AIFF");
  putTag(out, 12, "COMM");
  view.setUint32(16, 18);
  view.setUint16(20, channels.length);
  view.setUint32(22, frames);
  view.setUint16(26, 16);
  out.set(extended80(rateHz), 28);
  putTag(out, 38, "SSND");
  view.setUint32(42, 8 + dataBytes);
  let pos = 54;
  for (let i = 0; i < frames; i++) {
    for (const channel of channels) {
      view.setInt16(pos, Math.max(-32768, Math.min(32767, Math.round(channel[i] * 32768))));
      pos += 2;
    }
  }
  return out;
}

/** A chunk: four-character id, little-endian size, data and a pad byte when the size is odd. */
export function riffChunk(id: string, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(8 + data.length + (data.length % 2));
  putTag(out, 0, id);
  new DataView(out.buffer).setUint32(4, data.length, true);
  out.set(data, 8);
  return out;
}

/** A RIFF/WAVE file made of the given chunks in order. */
export function riffFile(chunks: Uint8Array[]): Uint8Array {
  const body = chunks.reduce((n, c) => n + c.length, 0);
  const out = new Uint8Array(12 + body);
  putTag(out, 0, "RIFF");
  new DataView(out.buffer).setUint32(4, 4 + body, true);
  putTag(out, 8, "WAVE");
  let pos = 12;
  for (const chunk of chunks) {
    out.set(chunk, pos);
    pos += chunk.length;
  }
  return out;
}

/** A 16-byte PCM "fmt " chunk body. */
export function fmtBody(
  formatTag: number,
  channels: number,
  rateHz: number,
  bits: number,
): Uint8Array {
  const out = new Uint8Array(16);
  const view = new DataView(out.buffer);
  view.setUint16(0, formatTag, true);
  view.setUint16(2, channels, true);
  view.setUint32(4, rateHz, true);
  view.setUint32(8, (rateHz * channels * bits) / 8, true);
  view.setUint16(12, (channels * bits) / 8, true);
  view.setUint16(14, bits, true);
  return out;
}

function putTag(out: Uint8Array, offset: number, tag: string): void {
  for (let i = 0; i < 4; i++) out[offset + i] = tag.charCodeAt(i);
}
