/**
 * Encoders that do their work a slice at a time, for callers that must not hold the page for
 * long (the fill pack writes about a hundred megabytes of WAV and base64 in one go). Each is a
 * generator: every `next()` does one slice of the work, and the value it returns when done is
 * exactly what the one-shot encoder gives for the same input (`writeWav`, `bytesToBase64`).
 * The caller decides when to give the page a turn between slices.
 */
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import { bytesToBase64 } from "../core/base64.ts";
import { WAV_TOO_LARGE_MESSAGE, writeWav, type WavBitDepth } from "./wavWriter.ts";

/** Sample frames written per slice of a WAV file (a few milliseconds of work at 24 bits). */
export const WAV_SLICE_FRAMES = 65_536;
/** Bytes encoded per slice of base64 (a multiple of 3, so the slices' texts join seamlessly). */
export const BASE64_SLICE_BYTES = 3 * 131_072;

/** The largest value of a WAV's RIFF size field, less the longest header's own bytes. */
const MAX_WAV_DATA_BYTES = 0xffffffff - 50;

/** Frames `from`..`to` − 1 of the first two channels of `buffer`, as views (not copies). */
function frameRange(buffer: AudioData, from: number, to: number): AudioData {
  const count = Math.min(2, buffer.numberOfChannels);
  const channels = Array.from({ length: count }, (_, c) =>
    buffer.getChannelData(c).subarray(from, to),
  );
  return makeAudioData(channels, buffer.sampleRate);
}

/**
 * `writeWav(buffer, bitDepth)` in slices of `sliceFrames`. Every sample is encoded on its own, so
 * each slice's data is the one-shot file's bytes for those frames; the header is the first
 * slice's with its size fields set to the whole file's. (16-bit files carry fresh dither, as
 * `writeWav`'s do.) Throws `WAV_TOO_LARGE_MESSAGE` before any work when the file cannot be a WAV.
 */
export function* writeWavSliced(
  buffer: AudioData,
  bitDepth: WavBitDepth = 24,
  sliceFrames: number = WAV_SLICE_FRAMES,
): Generator<void, Uint8Array> {
  const frames = buffer.length;
  const blockAlign = Math.min(2, buffer.numberOfChannels) * (bitDepth / 8);
  const dataBytes = frames * blockAlign;
  if (dataBytes > MAX_WAV_DATA_BYTES) throw new Error(WAV_TOO_LARGE_MESSAGE);
  const step = Math.max(1, Math.floor(sliceFrames));
  if (frames <= step) return writeWav(buffer, bitDepth);

  const first = writeWav(frameRange(buffer, 0, step), bitDepth);
  const headerBytes = first.length - step * blockAlign;
  const out = new Uint8Array(headerBytes + dataBytes);
  out.set(first);
  const view = new DataView(out.buffer);
  view.setUint32(4, headerBytes - 8 + dataBytes, true); // RIFF size
  view.setUint32(headerBytes - 4, dataBytes, true); // "data" size
  if (bitDepth === 32) view.setUint32(46, frames, true); // "fact": frames per channel
  for (let from = step; from < frames; from += step) {
    yield;
    const to = Math.min(frames, from + step);
    const piece = writeWav(frameRange(buffer, from, to), bitDepth);
    out.set(piece.subarray(headerBytes), headerBytes + from * blockAlign);
  }
  return out;
}

/** `bytesToBase64(bytes)` in slices of `sliceBytes` (rounded down to a multiple of 3). */
export function* base64Sliced(
  bytes: Uint8Array,
  sliceBytes: number = BASE64_SLICE_BYTES,
): Generator<void, string> {
  const step = Math.max(3, sliceBytes - (sliceBytes % 3));
  if (bytes.length <= step) return bytesToBase64(bytes);
  const texts: string[] = [];
  for (let from = 0; from < bytes.length; from += step) {
    if (from > 0) yield;
    texts.push(bytesToBase64(bytes.subarray(from, from + step)));
  }
  return texts.join("");
}

/** Runs a sliced encoder to its end at once (tests, and callers with nothing else to do). */
export function finishNow<T>(work: Generator<void, T>): T {
  for (;;) {
    const step = work.next();
    if (step.done) return step.value;
  }
}
