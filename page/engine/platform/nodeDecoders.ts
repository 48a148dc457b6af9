/**
 * Decoders for compressed files in node, where no web view decodes them: MP3 (and MPEG layers I
 * and II) through mpg123, FLAC through libFLAC and Ogg Vorbis through libvorbis, all compiled to
 * WebAssembly. Each answers the file's own rate and channel count, as a browser's decoder does.
 *
 * MP3 is gapless: the encoder delay and padding stated in the LAME/Xing header are removed (the
 * decoder's own delay with them), so an MP3 made from a WAV has the WAV's length and timing.
 * The decoders are loaded on first use; each decode has an instance of its own, freed afterwards.
 */
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import { sniffCompressedFormat, type CompressedFormat } from "./compressedFormat.ts";

/** What every WebAssembly decoder answers. */
interface DecodedAudio {
  channelData: Float32Array[];
  samplesDecoded: number;
  sampleRate: number;
  errors: readonly unknown[];
}

/** Frames in an MPEG layer III frame (MPEG-1); used to weigh decode errors against audio. */
const MPEG_FRAME_SAMPLES = 1152;

async function decodeMpeg(bytes: Uint8Array): Promise<DecodedAudio> {
  const { MPEGDecoder } = await import("mpg123-decoder");
  const decoder = new MPEGDecoder({ enableGapless: true });
  await decoder.ready;
  try {
    const decoded = decoder.decode(bytes);
    // A stray frame sync in other data decodes a few frames between many errors: not an MP3.
    if (decoded.errors.length * MPEG_FRAME_SAMPLES > decoded.samplesDecoded) {
      throw new Error(`MPEG audio with ${decoded.errors.length} damaged frames`);
    }
    return decoded;
  } finally {
    decoder.free();
  }
}

async function decodeFlac(bytes: Uint8Array): Promise<DecodedAudio> {
  const { FLACDecoder } = await import("@wasm-audio-decoders/flac");
  const decoder = new FLACDecoder();
  await decoder.ready;
  try {
    return await decoder.decodeFile(bytes);
  } finally {
    decoder.free();
  }
}

async function decodeVorbis(bytes: Uint8Array): Promise<DecodedAudio> {
  const { OggVorbisDecoder } = await import("@wasm-audio-decoders/ogg-vorbis");
  const decoder = new OggVorbisDecoder();
  await decoder.ready;
  try {
    return await decoder.decodeFile(bytes);
  } finally {
    decoder.free();
  }
}

/**
 * The decoded audio as the engine's buffer: `channels` channels (mpg123 always answers two; a
 * mono MP3 keeps one), each cut to the decoded length. Empty or rate-less results reject.
 */
function toAudioData(decoded: DecodedAudio, channels: number, what: string): AudioData {
  const frames = decoded.samplesDecoded;
  const rateHz = decoded.sampleRate;
  if (!(frames > 0) || decoded.channelData.length === 0) throw new Error(`${what} holds no audio`);
  if (!(rateHz >= 1000 && rateHz <= 1_000_000)) throw new Error(`${what} states no usable rate`);
  const kept = decoded.channelData.slice(0, Math.max(1, channels));
  return makeAudioData(
    kept.map((data) => (data.length === frames ? data : data.slice(0, frames))),
    rateHz,
  );
}

function decoderFor(format: CompressedFormat, bytes: Uint8Array): Promise<AudioData> {
  switch (format.kind) {
    case "mpeg":
      return decodeMpeg(bytes).then((d) => toAudioData(d, format.channels, "MPEG audio"));
    case "flac":
      return decodeFlac(bytes).then((d) => toAudioData(d, d.channelData.length, "FLAC"));
    case "ogg-vorbis":
      return decodeVorbis(bytes).then((d) => toAudioData(d, d.channelData.length, "Ogg Vorbis"));
    case "ogg-other":
      return Promise.reject(new Error("Ogg codecs other than Vorbis are not decoded in node"));
  }
}

/**
 * Decodes an MP3, FLAC or Ogg Vorbis file at its own rate. Rejects (never throws) for any other
 * format, a damaged file or one that holds no audio.
 */
export async function decodeCompressed(bytes: Uint8Array): Promise<AudioData> {
  const format = sniffCompressedFormat(bytes);
  if (!format) throw new Error("not an MP3, FLAC or Ogg Vorbis file");
  return decoderFor(format, bytes);
}
