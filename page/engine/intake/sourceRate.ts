/**
 * What a file's header states before it is decoded: its sample rate (the source rate), from
 * which the working rate is chosen (the rate the loop is decoded, rendered and exported at, never
 * above the source's own), and, for uncompressed WAV, AIFF and FLAC, its length.
 */
import { findChunk, fourCC, readExtended } from "../core/chunks.ts";

/** The export rate setting: the source's own rate, or a fixed rate in Hz. */
export type RateSetting = "source" | 44100 | 48000 | 88200 | 96000;

/**
 * The rates a decoder accepts (Web Audio's contexts take 3000..768000 Hz). A header stating a
 * rate outside them is damaged or exotic; such a source rate counts as unknown, so that the
 * working rate is never one the decoder would refuse.
 */
export const MIN_DECODE_RATE_HZ = 3000;
export const MAX_DECODE_RATE_HZ = 768000;

/** True for a whole number of Hz that a decoder accepts. */
export function isDecodableRate(rateHz: number): boolean {
  return Number.isInteger(rateHz) && rateHz >= MIN_DECODE_RATE_HZ && rateHz <= MAX_DECODE_RATE_HZ;
}

/** Searched positions for an MPEG audio frame header. */
const MPEG_SEARCH_POSITIONS = 8192;

/** MPEG audio rates by version bits (3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5) and rate index 0..2. */
const MPEG_RATES_HZ: Record<number, readonly number[]> = {
  3: [44100, 48000, 32000],
  2: [22050, 24000, 16000],
  0: [11025, 12000, 8000],
};

/**
 * Reads the source rate from a file's first bytes: WAV, AIFF/AIFC, FLAC and MPEG audio state it;
 * MP4/M4A, Ogg, anything unrecognised and a rate outside the decoder's range give null. Never
 * throws.
 */
export function sniffSourceRate(bytes: Uint8Array): number | null {
  try {
    const rateHz = statedRate(bytes);
    return rateHz !== null && isDecodableRate(rateHz) ? rateHz : null;
  } catch {
    return null;
  }
}

/** The rate the header states, unchecked; null when it states none. */
function statedRate(bytes: Uint8Array): number | null {
  if (bytes.length < 16) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag0 = fourCC(bytes, 0);
  const tag8 = fourCC(bytes, 8);

  if (tag0 === "RIFF" && tag8 === "WAVE") {
    const fmt = findChunk(bytes, 12, true, (c) => c.id === "fmt ");
    if (!fmt || fmt.start + 16 > bytes.length) return null;
    return view.getUint32(fmt.start + 12, true) || null;
  }
  if (tag0 === "FORM" && (tag8 === "AIFF" || tag8 === "AIFC")) {
    const comm = findChunk(bytes, 12, false, (c) => c.id === "COMM");
    if (!comm || comm.start + 26 > bytes.length) return null;
    const rateHz = readExtended(bytes, comm.start + 16);
    return Number.isFinite(rateHz) && rateHz > 0 ? Math.round(rateHz) : null;
  }
  if (tag0 === "fLaC") {
    if (bytes.length <= 22) return null;
    return bytes[18] * 4096 + bytes[19] * 16 + Math.floor(bytes[20] / 16) || null;
  }
  if (fourCC(bytes, 4) === "ftyp" || tag0 === "OggS") return null;
  return sniffMpegRate(bytes);
}

function sniffMpegRate(bytes: Uint8Array): number | null {
  let start = 0;
  if (bytes[0] === 0x49 && bytes[1] === 0x44 && bytes[2] === 0x33 && bytes.length > 10) {
    // ID3v2 size: four 7-bit bytes.
    start = 10 + bytes[6] * 2 ** 21 + bytes[7] * 2 ** 14 + bytes[8] * 2 ** 7 + bytes[9];
  }
  const end = Math.min(start + MPEG_SEARCH_POSITIONS, bytes.length - 3);
  for (let i = start; i < end; i++) {
    if (bytes[i] !== 0xff || (bytes[i + 1] & 0xe0) !== 0xe0) continue;
    const version = (bytes[i + 1] >> 3) & 3;
    const layer = (bytes[i + 1] >> 1) & 3;
    const bitrateIndex = bytes[i + 2] >> 4;
    const rateIndex = (bytes[i + 2] >> 2) & 3;
    if (version === 1 || layer === 0 || bitrateIndex === 0 || bitrateIndex === 15) continue;
    if (rateIndex === 3) continue;
    return MPEG_RATES_HZ[version][rateIndex];
  }
  return null;
}

/**
 * The working rate for a rate setting and a source rate (null when the file does not state it;
 * a rate the decoder would refuse counts as unknown too).
 */
export function workingRate(setting: RateSetting, sourceRateHz: number | null): number {
  const known = sourceRateHz !== null && isDecodableRate(sourceRateHz) ? sourceRateHz : null;
  if (setting === "source") return known ?? 48000;
  return known !== null ? Math.min(setting, known) : setting;
}

/** WAV format tags whose frames have a fixed size in bytes: PCM, float, A-law, µ-law, extensible. */
const FIXED_FRAME_TAGS = new Set([1, 3, 6, 7, 0xfffe]);

/** A length a header states: `frames` sample frames at `rateHz`. */
export interface StatedLength {
  frames: number;
  rateHz: number;
}

/**
 * The length a header states, never more than the file holds: WAV (fixed-size frames only) from
 * the data present ÷ the frame size, AIFF/AIFC from the smaller of the "COMM" frame count and the
 * sound data present, FLAC from STREAMINFO's total samples. Null when the header does not tell,
 * states a rate outside the decoder's range, or cannot be read; never throws. A compressed form
 * may understate its length (the decoded audio is checked again), it never overstates it.
 */
export function sniffStatedLength(bytes: Uint8Array): StatedLength | null {
  try {
    const length = statedLength(bytes);
    return length && isDecodableRate(length.rateHz) ? length : null;
  } catch {
    return null;
  }
}

function statedLength(bytes: Uint8Array): StatedLength | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag0 = fourCC(bytes, 0);
  const tag8 = fourCC(bytes, 8);
  if (tag0 === "RIFF" && tag8 === "WAVE") {
    const fmt = findChunk(bytes, 12, true, (c) => c.id === "fmt ");
    const data = findChunk(bytes, 12, true, (c) => c.id === "data");
    if (!fmt || !data || fmt.start + 24 > bytes.length) return null;
    if (!FIXED_FRAME_TAGS.has(view.getUint16(fmt.start + 8, true))) return null;
    const channels = view.getUint16(fmt.start + 10, true);
    const blockAlign = view.getUint16(fmt.start + 20, true);
    const bits = view.getUint16(fmt.start + 22, true);
    const frameBytes = Math.max(1, blockAlign, channels * Math.ceil(bits / 8));
    const present = Math.max(0, Math.min(data.size, bytes.length - data.start - 8));
    return {
      frames: Math.floor(present / frameBytes),
      rateHz: view.getUint32(fmt.start + 12, true),
    };
  }
  if (tag0 === "FORM" && (tag8 === "AIFF" || tag8 === "AIFC")) {
    const comm = findChunk(bytes, 12, false, (c) => c.id === "COMM");
    const ssnd = findChunk(bytes, 12, false, (c) => c.id === "SSND");
    if (!comm || !ssnd || comm.start + 26 > bytes.length || ssnd.start + 16 > bytes.length)
      return null;
    const channels = view.getUint16(comm.start + 8, false);
    const bits = view.getUint16(comm.start + 14, false);
    const frameBytes = Math.max(1, channels * Math.ceil(bits / 8));
    const offset = view.getUint32(ssnd.start + 8, false);
    const soundStart = ssnd.start + 16 + offset;
    const present = Math.max(0, Math.min(ssnd.size - 8 - offset, bytes.length - soundStart));
    const frames = Math.min(view.getUint32(comm.start + 10, false), present / frameBytes);
    return { frames: Math.floor(frames), rateHz: Math.round(readExtended(bytes, comm.start + 16)) };
  }
  if (tag0 === "fLaC" && bytes.length >= 26 && (bytes[4] & 0x7f) === 0) {
    // STREAMINFO follows its 4-byte block header: the rate's 20 bits start at byte 18, the total
    // sample count is the low 4 bits of byte 21 and the 32 bits after them; 0 means unknown.
    const frames = (bytes[21] & 0x0f) * 4294967296 + view.getUint32(22, false);
    const rateHz = bytes[18] * 4096 + bytes[19] * 16 + Math.floor(bytes[20] / 16);
    return frames > 0 ? { frames, rateHz } : null;
  }
  return null;
}
