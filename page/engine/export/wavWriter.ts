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
  if (bitDepth === 24) {
    write24(out, headerBytes, channels, frames);
    return out;
  }
  let pos = headerBytes;
  for (let i = 0; i < frames; i++) {
    for (const channel of channels) {
      // NaN and ±∞ are written as silence at every depth (v − v is 0 only for finite values).
      const v = channel[i] - channel[i] === 0 ? channel[i] : 0;
      if (bitDepth === 32) {
        view.setFloat32(pos, v, true);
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

/**
 * The 24-bit sample data from `at`, channels interleaved (the bridge's form: every phrase sent to
 * the preview voice goes through here). Each sample: NaN and ±∞ as 0, clamped to ±1, scaled by
 * 2^23 below 0 and 2^23 − 1 above, rounded half up, three bytes low first.
 */
function write24(
  out: Uint8Array,
  at: number,
  channels: readonly Float32Array[],
  frames: number,
): void {
  const first = channels[0];
  const second = channels.length > 1 ? channels[1] : null;
  let pos = at;
  for (let i = 0; i < frames; i++) {
    const q = sample24(first[i]);
    out[pos] = q;
    out[pos + 1] = q >> 8;
    out[pos + 2] = q >> 16;
    pos += 3;
    if (second) {
      const r = sample24(second[i]);
      out[pos] = r;
      out[pos + 1] = r >> 8;
      out[pos + 2] = r >> 16;
      pos += 3;
    }
  }
}

/** One sample's 24-bit two's complement code (in the low 24 bits). */
function sample24(x: number): number {
  // NaN and ±∞ are silence (x − x is 0 only for finite values).
  const v = x - x === 0 ? x : 0;
  const s = v < -1 ? -1 : v > 1 ? 1 : v;
  return Math.round(s < 0 ? s * 8388608 : s * 8388607) & 0xffffff;
}

/**
 * One WAV file made by `writeWavShared`: the samples it was made from (each channel's memory and
 * range), its depth and bytes, and its base64 once someone asked for it.
 */
interface SharedWav {
  readonly channels: readonly Float32Array[];
  readonly sampleRate: number;
  readonly bitDepth: WavBitDepth;
  readonly bytes: Uint8Array;
  base64: string | null;
}

/** The WAV files made last (a phrase and its export, or the previous phrase), newest first. */
const recentWavs: SharedWav[] = [];
const RECENT_WAVS = 3;

function sameSamples(entry: SharedWav, channels: readonly Float32Array[], rate: number): boolean {
  return (
    entry.sampleRate === rate &&
    entry.channels.length === channels.length &&
    entry.channels.every(
      (held, c) =>
        held.buffer === channels[c].buffer &&
        held.byteOffset === channels[c].byteOffset &&
        held.length === channels[c].length,
    )
  );
}

/**
 * `writeWav` for audio that is never changed once made (a phrase, a fill's last pass, a cut view
 * of either): the same samples at the same depth are encoded once, and every caller receives the
 * same bytes, which nobody may change. The preview voice and the export of a phrase share one
 * encode this way. 16-bit files carry their own dither and are always written anew.
 */
export function writeWavShared(buffer: AudioData, bitDepth: WavBitDepth = 24): Uint8Array {
  if (bitDepth === 16) return writeWav(buffer, 16);
  const count = Math.min(2, buffer.numberOfChannels);
  const channels = Array.from({ length: count }, (_, c) => buffer.getChannelData(c));
  const found = recentWavs.findIndex(
    (entry) => entry.bitDepth === bitDepth && sameSamples(entry, channels, buffer.sampleRate),
  );
  if (found >= 0) {
    const [entry] = recentWavs.splice(found, 1);
    recentWavs.unshift(entry);
    return entry.bytes;
  }
  const bytes = writeWav(buffer, bitDepth);
  recentWavs.unshift({ channels, sampleRate: buffer.sampleRate, bitDepth, bytes, base64: null });
  recentWavs.length = Math.min(recentWavs.length, RECENT_WAVS);
  return bytes;
}

/**
 * Base64 of bytes; for a file `writeWavShared` answered, made once and kept with it (the
 * "previewBuffer" and "exportState" of one phrase carry the same text).
 */
export function sharedBase64(bytes: Uint8Array): string {
  const entry = recentWavs.find((wav) => wav.bytes === bytes);
  if (!entry) return bytesToBase64(bytes);
  entry.base64 ??= bytesToBase64(bytes);
  return entry.base64;
}

/** The bridge form of audio: a 24-bit WAV in standard base64, shared as `writeWavShared` says. */
export function wavToBase64(buffer: AudioData): string {
  return sharedBase64(writeWavShared(buffer, 24));
}

function writeTag(out: Uint8Array, offset: number, tag: string): void {
  for (let i = 0; i < 4; i++) out[offset + i] = tag.charCodeAt(i);
}
