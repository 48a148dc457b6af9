/**
 * Audio intake in node: the engine's own WAV/AIFF decoder and a windowed-sinc resampler stand in
 * for the web view. There is no live context; decoding "live" keeps the file's own rate.
 */
import type { AudioData } from "../core/audioData.ts";
import { decodeAudioFile } from "../intake/decodeAudioFile.ts";
import type { AudioPlatform } from "./audioPlatform.ts";
import { sincResample } from "./sincResample.ts";

function decodeOrThrow(bytes: ArrayBuffer): AudioData {
  const audio = decodeAudioFile(new Uint8Array(bytes));
  if (!audio) throw new Error("not a readable WAV or AIFF file");
  return audio;
}

function resampleTo(audio: AudioData, rateHz: number): AudioData {
  if (audio.sampleRate === rateHz) return audio;
  return sincResample(audio, rateHz, Math.max(1, Math.ceil(audio.duration * rateHz)));
}

export const nodeAudioPlatform: AudioPlatform = {
  async decodeAtRate(bytes, rateHz) {
    return resampleTo(decodeOrThrow(bytes), rateHz);
  },
  async decodeLive(bytes) {
    return decodeOrThrow(bytes);
  },
  async renderAtRate(buffer, rateHz, frames) {
    return sincResample(buffer, rateHz, frames);
  },
};
