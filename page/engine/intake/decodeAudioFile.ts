/**
 * The engine's own decoder for uncompressed files, used where no web view decoder exists (node
 * tools and tests). Reads every channel of WAV (integer PCM 8/16/24/32-bit, float 32/64-bit, also
 * in the extensible form) and AIFF/AIFC (big-endian PCM, "sowt" little-endian PCM, "fl32"/"fl64"
 * floats). Anything else, a damaged header, no samples or more channels than a web view decoder
 * takes gives null; it never throws.
 */
import type { AudioData } from "../core/audioData.ts";
import { findChunk, fourCC, readExtended } from "../core/chunks.ts";
import { isDecodableRate } from "./sourceRate.ts";
import { readInterleaved, readWavLayout, sampleReader, type SampleReader } from "./wavReader.ts";

const WAVE_FORMAT_PCM = 1;
const WAVE_FORMAT_FLOAT = 3;
const WAVE_FORMAT_EXTENSIBLE = 0xfffe;
/** Channels a web view's audio buffers are guaranteed to hold; more is a damaged header. */
const MAX_CHANNELS = 32;

export function decodeAudioFile(bytes: Uint8Array): AudioData | null {
  try {
    if (fourCC(bytes, 0) === "RIFF" && fourCC(bytes, 8) === "WAVE") return decodeWav(bytes);
    const form = fourCC(bytes, 8);
    if (fourCC(bytes, 0) === "FORM" && (form === "AIFF" || form === "AIFC"))
      return decodeAiff(bytes);
    return null;
  } catch {
    return null;
  }
}

function decodeWav(bytes: Uint8Array): AudioData | null {
  const layout = readWavLayout(bytes);
  if (!layout || !validChannels(layout.channelCount) || !validRate(layout.sampleRate)) return null;
  let tag = layout.formatTag;
  if (tag === WAVE_FORMAT_EXTENSIBLE) {
    // The sub-format GUID starts 24 bytes into the format extension; its first two bytes are the tag.
    const fmt = findChunk(bytes, 12, true, (c) => c.id === "fmt ");
    if (!fmt || fmt.size < 40 || fmt.start + 34 > bytes.length) return null;
    tag = bytes[fmt.start + 32] | (bytes[fmt.start + 33] << 8);
  }
  const bits = layout.bitsPerSample;
  let read: SampleReader | null = null;
  if (tag === WAVE_FORMAT_PCM && [8, 16, 24, 32].includes(bits)) {
    read = sampleReader(bytes, bits === 8 ? "u8" : bits);
  } else if (tag === WAVE_FORMAT_FLOAT && (bits === 32 || bits === 64)) {
    read = sampleReader(bytes, bits === 32 ? "float" : "double");
  }
  if (!read) return null;
  return readInterleaved(layout, bits / 8, layout.channelCount, read);
}

function decodeAiff(bytes: Uint8Array): AudioData | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const isAifc = fourCC(bytes, 8) === "AIFC";
  let comm: { channels: number; frames: number; bits: number; rate: number; kind: string } | null =
    null;
  let ssnd: { offset: number; bytes: number } | null = null;
  findChunk(bytes, 12, false, (chunk) => {
    const at = chunk.start + 8;
    if (chunk.id === "COMM" && at + 18 <= bytes.length) {
      comm = {
        channels: view.getUint16(at, false),
        frames: view.getUint32(at + 2, false),
        bits: view.getUint16(at + 6, false),
        rate: readExtended(bytes, at + 8),
        kind: isAifc ? fourCC(bytes, at + 18) : "NONE",
      };
    } else if (chunk.id === "SSND" && at + 8 <= bytes.length) {
      const offset = at + 8 + view.getUint32(at, false);
      ssnd = { offset, bytes: Math.max(0, Math.min(chunk.size - 8, bytes.length - offset)) };
    }
    return comm !== null && ssnd !== null;
  });
  if (!comm || !ssnd) return null;
  const c = comm as { channels: number; frames: number; bits: number; rate: number; kind: string };
  const s = ssnd as { offset: number; bytes: number };
  if (!validChannels(c.channels) || !validRate(c.rate)) return null;

  let read: SampleReader | null = null;
  let bytesPerSample = Math.ceil(c.bits / 8);
  const kind = c.kind.toLowerCase();
  if ((kind === "none" || kind === "twos") && c.bits >= 1 && c.bits <= 32) {
    read = sampleReader(bytes, bytesPerSample * 8, false);
  } else if (kind === "sowt" && c.bits >= 9 && c.bits <= 32) {
    read = sampleReader(bytes, bytesPerSample * 8, true);
  } else if (kind === "fl32") {
    [read, bytesPerSample] = [sampleReader(bytes, "float", false), 4];
  } else if (kind === "fl64") {
    [read, bytesPerSample] = [sampleReader(bytes, "double", false), 8];
  }
  if (!read) return null;
  const frameBytes = bytesPerSample * c.channels;
  const layout = {
    formatTag: 0,
    channelCount: c.channels,
    sampleRate: Math.round(c.rate),
    bitsPerSample: bytesPerSample * 8,
    dataOffset: s.offset,
    dataBytes: Math.min(s.bytes, c.frames * frameBytes),
  };
  return readInterleaved(layout, bytesPerSample, c.channels, read);
}

function validChannels(count: number): boolean {
  return count >= 1 && count <= MAX_CHANNELS;
}

/** Rates a web view decoder accepts (a damaged header must not ask for a huge resample). */
function validRate(rateHz: number): boolean {
  return isDecodableRate(Math.round(rateHz));
}
