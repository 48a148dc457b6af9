/**
 * Which compressed format a file's first bytes announce, for decoders that must be chosen before
 * decoding (node has no web view decoder that tries them all): FLAC, Ogg (Vorbis or another
 * codec) or MPEG audio, with the channel count an MPEG frame header states. Never throws.
 */

export type CompressedFormat =
  | { kind: "flac" }
  | { kind: "ogg-vorbis" }
  /** An Ogg stream of a codec other than Vorbis (Opus, FLAC-in-Ogg, …). */
  | { kind: "ogg-other" }
  | { kind: "mpeg"; channels: 1 | 2 };

/** Positions searched for an MPEG audio frame header after any ID3v2 tag. */
const MPEG_SEARCH_POSITIONS = 8192;
/** The Vorbis identification packet starts with packet type 1 and "vorbis". */
const VORBIS_ID = [0x01, 0x76, 0x6f, 0x72, 0x62, 0x69, 0x73];

function tagAt(bytes: Uint8Array, offset: number, tag: string): boolean {
  if (offset + tag.length > bytes.length) return false;
  for (let i = 0; i < tag.length; i++) if (bytes[offset + i] !== tag.charCodeAt(i)) return false;
  return true;
}

/** The first Ogg page's payload begins with the codec's identification packet. */
function oggCodec(bytes: Uint8Array): CompressedFormat {
  // Page header: 27 bytes, then one lacing value per segment; the payload follows them.
  if (bytes.length < 28) return { kind: "ogg-other" };
  const payload = 27 + bytes[26];
  const isVorbis = VORBIS_ID.every((b, i) => bytes[payload + i] === b);
  return isVorbis ? { kind: "ogg-vorbis" } : { kind: "ogg-other" };
}

/** Length of an ID3v2 tag at the start (header, syncsafe size and optional footer), else 0. */
function id3Length(bytes: Uint8Array): number {
  if (bytes.length <= 10 || !tagAt(bytes, 0, "ID3")) return 0;
  const size = bytes[6] * 2 ** 21 + bytes[7] * 2 ** 14 + bytes[8] * 2 ** 7 + bytes[9];
  const footer = bytes[5] & 0x10 ? 10 : 0;
  return 10 + size + footer;
}

/**
 * The first valid MPEG audio frame header after any ID3v2 tag: a sync of eleven set bits, a
 * version other than the reserved one, a layer, a bitrate index other than free (0) and bad (15),
 * and a known rate index. Channel mode 3 (bits 7–6 of the fourth byte) is mono.
 */
function mpegChannels(bytes: Uint8Array): 1 | 2 | null {
  const start = id3Length(bytes);
  const end = Math.min(start + MPEG_SEARCH_POSITIONS, bytes.length - 3);
  for (let i = start; i < end; i++) {
    if (bytes[i] !== 0xff || (bytes[i + 1] & 0xe0) !== 0xe0) continue;
    const version = (bytes[i + 1] >> 3) & 3;
    const layer = (bytes[i + 1] >> 1) & 3;
    const bitrateIndex = bytes[i + 2] >> 4;
    const rateIndex = (bytes[i + 2] >> 2) & 3;
    if (version === 1 || layer === 0 || bitrateIndex === 0 || bitrateIndex === 15) continue;
    if (rateIndex === 3) continue;
    return bytes[i + 3] >> 6 === 3 ? 1 : 2;
  }
  return null;
}

/**
 * The compressed format of a file, or null when it is none of these (WAV and AIFF included:
 * they are read by the engine's own decoder before this is asked).
 */
export function sniffCompressedFormat(bytes: Uint8Array): CompressedFormat | null {
  if (tagAt(bytes, 0, "fLaC")) return { kind: "flac" };
  if (tagAt(bytes, 0, "OggS")) return oggCodec(bytes);
  if (tagAt(bytes, 0, "RIFF") || tagAt(bytes, 0, "FORM") || tagAt(bytes, 4, "ftyp")) return null;
  const channels = mpegChannels(bytes);
  return channels === null ? null : { kind: "mpeg", channels };
}
