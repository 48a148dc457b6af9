/**
 * WAV writer for exports and for audio sent across the bridge. Writes at most two channels (the
 * first two) at the buffer's own rate: 16-bit PCM with triangular dither, 24-bit PCM, or 32-bit
 * IEEE float with a "fact" chunk. All header fields little-endian. NaN and infinite samples are
 * written as 0; values beyond full scale are clamped in the integer forms and kept in the float one.
 */
import type { AudioData } from "../core/audioData.ts";
import { bytesToBase64 } from "../core/base64.ts";

export type WavBitDepth = 16 | 24 | 32;

/** The largest value of a 32-bit size field: a WAV's RIFF size (file bytes − 8) must fit in it. */
const MAX_RIFF_SIZE = 0xffffffff;

/** Why `writeWav` refused: the audio would need a WAV file of more than 4 GiB. */
export const WAV_TOO_LARGE_MESSAGE = "That audio is too long for a WAV file (over 4 GB).";

/**
 * `random` supplies the uniform 0..1 values of the 16-bit dither (two per sample); tests pass a
 * seeded one. Throws an Error with `WAV_TOO_LARGE_MESSAGE`, before reading a sample or allocating,
 * when the file's sizes would not fit their 32-bit fields.
 */
export function writeWav(
  buffer: AudioData,
  bitDepth: WavBitDepth = 24,
  random: () => number = Math.random,
): Uint8Array {
  const channelCount = Math.min(2, buffer.numberOfChannels);
  const frames = buffer.length;
  const bytesPerSample = bitDepth / 8;
  const dataBytes = frames * channelCount * bytesPerSample;
  const isFloat = bitDepth === 32;
  const headerBytes = isFloat ? 58 : 44;
  if (headerBytes - 8 + dataBytes > MAX_RIFF_SIZE) throw new Error(WAV_TOO_LARGE_MESSAGE);
  const out = new Uint8Array(headerBytes + dataBytes);
  const view = new DataView(out.buffer);

  writeTag(out, 0, "RIFF");
  view.setUint32(4, headerBytes - 8 + dataBytes, true);
  writeTag(out, 8, "WAVE");
  writeTag(out, 12, "fmt ");
  view.setUint32(16, isFloat ? 18 : 16, true);
  view.setUint16(20, isFloat ? 3 : 1, true);
  view.setUint16(22, channelCount, true);
  view.setUint32(24, buffer.sampleRate, true);
  view.setUint32(28, buffer.sampleRate * channelCount * bytesPerSample, true);
  view.setUint16(32, channelCount * bytesPerSample, true);
  view.setUint16(34, bitDepth, true);
  if (isFloat) {
    view.setUint16(36, 0, true);
    writeTag(out, 38, "fact");
    view.setUint32(42, 4, true);
    view.setUint32(46, frames, true);
  }
  writeTag(out, headerBytes - 8, "data");
  view.setUint32(headerBytes - 4, dataBytes, true);

  const channels = Array.from({ length: channelCount }, (_, c) => buffer.getChannelData(c));
  let pos = headerBytes;
  for (let i = 0; i < frames; i++) {
    for (const channel of channels) {
      // NaN and ±∞ are written as silence at every depth (v − v is 0 only for finite values).
      const v = channel[i] - channel[i] === 0 ? channel[i] : 0;
      if (bitDepth === 32) {
        view.setFloat32(pos, v, true);
      } else if (bitDepth === 24) {
        const s = Math.max(-1, Math.min(1, v));
        const q = Math.round(s < 0 ? s * 8388608 : s * 8388607) & 0xffffff;
        out[pos] = q & 0xff;
        out[pos + 1] = (q >> 8) & 0xff;
        out[pos + 2] = (q >> 16) & 0xff;
      } else {
        const s = Math.max(-1, Math.min(1, v));
        const dither = random() - random();
        const q = Math.round((s < 0 ? s * 32768 : s * 32767) + dither);
        view.setInt16(pos, Math.max(-32768, Math.min(32767, q)), true);
      }
      pos += bytesPerSample;
    }
  }
  return out;
}

/** The bridge form of audio: a 24-bit WAV in standard base64. */
export function wavToBase64(buffer: AudioData): string {
  return bytesToBase64(writeWav(buffer, 24));
}

function writeTag(out: Uint8Array, offset: number, tag: string): void {
  for (let i = 0; i < 4; i++) out[offset + i] = tag.charCodeAt(i);
}
