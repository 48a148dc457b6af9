/**
 * Reading WAV files: the layout of a RIFF file's "fmt " and "data" chunks, and the bridge reader
 * for audio the native side sends back (the stretch answer).
 */
import { makeAudioData, zeroNonFinite, type AudioData } from "../core/audioData.ts";
import { base64ToBytes } from "../core/base64.ts";
import { findChunk, fourCC } from "../core/chunks.ts";

/** The format tag of integer PCM. */
const WAVE_FORMAT_PCM = 1;

export interface WavLayout {
  /** 1 integer PCM, 3 IEEE float, 0xFFFE extensible, others as stated. */
  formatTag: number;
  channelCount: number;
  sampleRate: number;
  bitsPerSample: number;
  /** Byte offset of the first sample. */
  dataOffset: number;
  /** Data bytes present: the stated size, cut at the end of the file. */
  dataBytes: number;
}

/** The "fmt " and "data" chunks of a RIFF file, or null when either is missing or unreadable. */
export function readWavLayout(bytes: Uint8Array): WavLayout | null {
  if (fourCC(bytes, 0) !== "RIFF") return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let format: Omit<WavLayout, "dataOffset" | "dataBytes"> | null = null;
  let data: { offset: number; size: number } | null = null;
  findChunk(bytes, 12, true, (chunk) => {
    if (chunk.id === "fmt " && chunk.start + 24 <= bytes.length) {
      format = {
        formatTag: view.getUint16(chunk.start + 8, true),
        channelCount: view.getUint16(chunk.start + 10, true),
        sampleRate: view.getUint32(chunk.start + 12, true),
        bitsPerSample: view.getUint16(chunk.start + 22, true),
      };
    } else if (chunk.id === "data" && !data) {
      const offset = chunk.start + 8;
      data = { offset, size: Math.min(chunk.size, bytes.length - offset) };
    }
    return format !== null && data !== null;
  });
  if (!format || !data) return null;
  const { offset, size } = data as { offset: number; size: number };
  return { ...(format as WavLayout), dataOffset: offset, dataBytes: Math.max(0, size) };
}

/**
 * Reads a WAV the way the bridge expects: samples by bit count (32 as float, or as signed
 * integers ÷ 2^31 when the format tag says integer PCM; 24 as signed integers ÷ 8388608; 8 as
 * unsigned bytes, 128 being silence; anything else as 16-bit ÷ 32768), the file's rate, its
 * first two channels at most. Null for a missing chunk, a header other than "RIFF", no channels,
 * no rate or no whole frame of samples.
 */
export function readWav(bytes: Uint8Array): AudioData | null {
  const layout = readWavLayout(bytes);
  if (!layout || layout.channelCount === 0 || layout.sampleRate === 0) return null;
  const bits = layout.bitsPerSample;
  const bytesPerSample = bits === 32 ? 4 : bits === 24 ? 3 : bits === 8 ? 1 : 2;
  const encoding =
    bits === 8 ? "u8" : bits === 32 ? (layout.formatTag === WAVE_FORMAT_PCM ? 32 : "float") : bits;
  const read = sampleReader(bytes, encoding);
  return readInterleaved(layout, bytesPerSample, Math.min(2, layout.channelCount), read);
}

/** `wavFromBase64`: the native side's WAV answer in base64, or null when it cannot be read. */
export function wavFromBase64(text: string): AudioData | null {
  try {
    const bytes = base64ToBytes(text);
    return bytes ? readWav(bytes) : null;
  } catch {
    return null;
  }
}

/** Reads one sample at a byte offset as a float at full scale ±1. */
export type SampleReader = (offset: number) => number;

/** Readers for the sample encodings WAV and AIFF use; `littleEndian` false for AIFF. */
export function sampleReader(
  bytes: Uint8Array,
  encoding: "float" | "double" | "u8" | number,
  littleEndian = true,
): SampleReader {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (encoding === "float") return (o) => view.getFloat32(o, littleEndian);
  if (encoding === "double") return (o) => view.getFloat64(o, littleEndian);
  if (encoding === "u8") return (o) => (bytes[o] - 128) / 128;
  if (encoding === 8) return (o) => view.getInt8(o) / 128;
  if (encoding === 32) return (o) => view.getInt32(o, littleEndian) / 2147483648;
  if (encoding === 24) {
    return littleEndian
      ? (o) => ((bytes[o] | (bytes[o + 1] << 8) | (bytes[o + 2] << 16)) << 8) / 2147483648
      : (o) => ((bytes[o + 2] | (bytes[o + 1] << 8) | (bytes[o] << 16)) << 8) / 2147483648;
  }
  return (o) => view.getInt16(o, littleEndian) / 32768;
}

/**
 * De-interleaves `keepChannels` of the data chunk into an `AudioData` at the layout's rate, or
 * null when the data holds no whole frame. NaN and infinite samples (float files, or doubles
 * beyond the 32-bit range) are read as 0.
 */
export function readInterleaved(
  layout: WavLayout,
  bytesPerSample: number,
  keepChannels: number,
  read: SampleReader,
): AudioData | null {
  const frameBytes = bytesPerSample * layout.channelCount;
  const frames = Math.floor(layout.dataBytes / frameBytes);
  if (!(frames > 0)) return null;
  const channels = Array.from({ length: keepChannels }, () => new Float32Array(frames));
  for (let i = 0; i < frames; i++) {
    const frameStart = layout.dataOffset + i * frameBytes;
    for (let c = 0; c < keepChannels; c++) channels[c][i] = read(frameStart + c * bytesPerSample);
  }
  return zeroNonFinite(makeAudioData(channels, layout.sampleRate));
}
