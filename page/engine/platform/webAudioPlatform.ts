/**
 * Audio intake on the web view's Web Audio API: decoding on an `OfflineAudioContext` at a chosen
 * rate, a live `AudioContext` as fallback, and resampling by offline rendering. The only engine
 * module that touches Web Audio globals; it is exercised in the browser, not in node.
 */
import type { AudioData } from "../core/audioData.ts";
import type { AudioPlatform } from "./audioPlatform.ts";

/** Offline decode context: 2 channels, 1 frame; decoding resamples to its rate. */
const DECODE_CONTEXT_CHANNELS = 2;

export const webAudioPlatform: AudioPlatform = {
  decodeAtRate(bytes, rateHz) {
    const context = new OfflineAudioContext(DECODE_CONTEXT_CHANNELS, 1, rateHz);
    return decodeOn(context, bytes);
  },

  async decodeLive(bytes) {
    const context = new AudioContext();
    try {
      return await decodeOn(context, bytes);
    } finally {
      await context.close().catch(() => undefined);
    }
  },

  async renderAtRate(buffer, rateHz, frames) {
    const context = new OfflineAudioContext(buffer.numberOfChannels, frames, rateHz);
    const source = context.createBufferSource();
    source.buffer = asAudioBuffer(context, buffer);
    source.connect(context.destination);
    source.start(0);
    return context.startRendering();
  },
};

/**
 * `decodeAudioData` in either of its forms: older engines only call back, newer ones also return
 * a promise. Both settle the same promise; whichever comes first wins.
 */
function decodeOn(context: BaseAudioContext, bytes: ArrayBuffer): Promise<AudioBuffer> {
  return new Promise<AudioBuffer>((resolve, reject) => {
    const fail = (error: unknown) =>
      reject(error instanceof Error ? error : new Error(`decode failed: ${String(error)}`));
    try {
      const result = context.decodeAudioData(bytes, resolve, fail) as
        Promise<AudioBuffer> | undefined;
      if (result && typeof result.then === "function") result.then(resolve, fail);
    } catch (error) {
      fail(error);
    }
  });
}

/** The buffer itself when it is a platform `AudioBuffer`, else a copy into one. */
function asAudioBuffer(context: BaseAudioContext, buffer: AudioData): AudioBuffer {
  if (typeof AudioBuffer !== "undefined" && buffer instanceof AudioBuffer) return buffer;
  const copy = context.createBuffer(buffer.numberOfChannels, buffer.length, buffer.sampleRate);
  for (let c = 0; c < buffer.numberOfChannels; c++)
    copy.getChannelData(c).set(buffer.getChannelData(c));
  return copy;
}
