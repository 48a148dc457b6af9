/**
 * The output-level lane written into exported audio: a gain function of phrase time, evaluated
 * once every 32 frames from where the exported audio starts in the phrase and interpolated
 * linearly for every frame in between, multiplied into the samples.
 */
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import type { GainAtTime } from "./exportMidi.ts";

/** Frames between two evaluations of the gain function. */
export const ENVELOPE_STEP_FRAMES = 32;

/**
 * The gains at the envelope's points: point k lies k × 32 frames after the audio's start, which
 * is `startSec` into the phrase. One point beyond the last frame closes the last segment, so
 * every frame has a point on either side. A gain that is not finite counts as 0.
 */
export function envelopePoints(
  frames: number,
  sampleRate: number,
  startSec: number,
  gainAt: GainAtTime,
): Float64Array {
  const count = frames > 0 ? Math.floor((frames - 1) / ENVELOPE_STEP_FRAMES) + 2 : 0;
  const points = new Float64Array(count);
  for (let k = 0; k < count; k++) {
    const gain = gainAt(startSec + (k * ENVELOPE_STEP_FRAMES) / sampleRate);
    points[k] = Number.isFinite(gain) ? gain : 0;
  }
  return points;
}

/**
 * A copy of the first two channels (at most; the WAV writer keeps no more) of `audio`
 * multiplied by the envelope of `gainAt` starting `startSec` into the phrase. The input is left
 * as it is: it is the phrase that is auditioned.
 */
export function applyLevelEnvelope(
  audio: AudioData,
  startSec: number,
  gainAt: GainAtTime,
): AudioData {
  const frames = audio.length;
  const points = envelopePoints(frames, audio.sampleRate, startSec, gainAt);
  const channelCount = Math.min(2, audio.numberOfChannels);
  const channels = Array.from({ length: channelCount }, (_, c) => {
    const input = audio.getChannelData(c);
    const output = new Float32Array(frames);
    for (let n = 0; n < frames; n++) {
      const k = Math.floor(n / ENVELOPE_STEP_FRAMES);
      const w = (n - k * ENVELOPE_STEP_FRAMES) / ENVELOPE_STEP_FRAMES;
      output[n] = input[n] * (points[k] + (points[k + 1] - points[k]) * w);
    }
    return output;
  });
  return makeAudioData(channels, audio.sampleRate);
}
