/**
 * Audio intake in node: the engine's own WAV/AIFF decoder, WebAssembly decoders for MP3 (gapless),
 * FLAC and Ogg Vorbis, and a windowed-sinc resampler stand in for the web view. There is no live
 * context; decoding "live" keeps the file's own rate.
 */
import type { AudioData } from "../core/audioData.ts";
import { decodeAudioFile } from "../intake/decodeAudioFile.ts";
import type { AudioPlatform } from "./audioPlatform.ts";
import { decodeCompressed } from "./nodeDecoders.ts";
import { sincResample } from "./sincResample.ts";

/** What a node decode can read, for failure messages. */
export const NODE_DECODABLE_FORMATS = "WAV, AIFF, FLAC, MP3 or Ogg Vorbis";

/** Decodes at the file's own rate; rejects for anything unreadable. */
async function decodeOrReject(buffer: ArrayBuffer): Promise<AudioData> {
  const bytes = new Uint8Array(buffer);
  const audio = decodeAudioFile(bytes);
  if (audio) return audio;
  try {
    return await decodeCompressed(bytes);
  } catch (error) {
    const reason = error instanceof Error ? error.message : String(error);
    throw new Error(`not a readable ${NODE_DECODABLE_FORMATS} file (${reason})`, { cause: error });
  }
}

function resampleTo(audio: AudioData, rateHz: number): AudioData {
  if (audio.sampleRate === rateHz) return audio;
  return sincResample(audio, rateHz, Math.max(1, Math.ceil(audio.duration * rateHz)));
}

export const nodeAudioPlatform: AudioPlatform = {
  async decodeAtRate(bytes, rateHz) {
    return resampleTo(await decodeOrReject(bytes), rateHz);
  },
  async decodeLive(bytes) {
    return decodeOrReject(bytes);
  },
  async renderAtRate(buffer, rateHz, frames) {
    return sincResample(buffer, rateHz, frames);
  },
};
