/**
 * The fill mixer as it was before its loops were tuned, kept only for tests: the tuned mixer must
 * give these results to float rounding. Slow on purpose (a branch and a quantum check per sample).
 * The pieces that were not tuned (the fade curve, rates per quantum, constants) are shared.
 */
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import type { FillRender, FillStep } from "./fillTypes.ts";
import {
  barFade,
  barFadeCurve,
  curveValue,
  FINAL_TAIL_SEC,
  rateAt,
  RENDER_QUANTUM,
} from "./renderFill.ts";
import { PEAK_CEILING } from "./peakLevel.ts";
import { makeSliceCache, type SliceAudio } from "./sliceBuffers.ts";

/**
 * Plays the bar from 0 through its fade-out before `fillStart` into `out`.
 * Returns the frame after the last one written.
 */
function mixBar(out: Float32Array[], bar: AudioData, fillStart: number): number {
  const rate = bar.sampleRate;
  const { curveStart, fadeSec, fadeFrom, end } = barFade(bar, fillStart, out[0].length);
  const curve = barFadeCurve();
  out.forEach((channel, g) => {
    const source = bar.getChannelData(Math.min(g, bar.numberOfChannels - 1));
    channel.set(source.subarray(0, fadeFrom));
    for (let n = fadeFrom; n < end; n++) {
      channel[n] = source[n] * curveValue(curve, curveStart, fadeSec, n / rate);
    }
  });
  return end;
}

/**
 * Adds one step's slice, started at `startSec`, resampled by its rate, times its gain.
 * Returns the frame after the last one written.
 */
function mixStep(
  out: Float32Array[],
  audio: SliceAudio,
  step: FillStep,
  startSec: number,
  rate: number,
): number {
  const frames = out[0].length;
  const length = audio[0].length;
  const startFrame = startSec * rate;
  let n = Math.max(0, Math.ceil(startFrame));
  if (n >= frames) return 0;
  let quantumEnd = (Math.floor(n / RENDER_QUANTUM) + 1) * RENDER_QUANTUM;
  let speed = rateAt(step, startSec, (quantumEnd - RENDER_QUANTUM) / rate);
  let position = (n - startFrame) * speed;
  const left = out[0];
  const right = out.length > 1 ? out[1] : undefined;
  const sourceLeft = audio[0];
  const sourceRight = audio.length > 1 ? audio[1] : audio[0];
  const gain = step.gain;
  for (; n < frames && position < length; n++) {
    if (n >= quantumEnd) {
      speed = rateAt(step, startSec, quantumEnd / rate);
      quantumEnd += RENDER_QUANTUM;
    }
    const i = Math.floor(position);
    const f = position - i;
    // Past the last sample the line through the last two continues.
    const last = i + 1 >= length;
    const a = last ? Math.max(0, i - 1) : i;
    const b = last ? i : i + 1;
    left[n] += gain * (sourceLeft[i] + f * (sourceLeft[b] - sourceLeft[a]));
    if (right) right[n] += gain * (sourceRight[i] + f * (sourceRight[b] - sourceRight[a]));
    position += speed;
    if (speed === 0) break;
  }
  return n;
}

/**
 * Scales out[from..] by 0.99 ÷ peak when that region's peak over every channel is above 0.99.
 * Frames from `soundEnd` on are known to be silent and are not searched.
 */
function holdPeak(out: Float32Array[], from: number, soundEnd = Infinity): void {
  const start = Math.max(0, from);
  let peak = 0;
  for (const channel of out) {
    const end = Math.min(channel.length, soundEnd);
    for (let n = start; n < end; n++) {
      const level = Math.abs(channel[n]);
      if (level > peak) peak = level;
    }
  }
  if (peak <= PEAK_CEILING) return;
  const scale = PEAK_CEILING / peak;
  for (const channel of out) {
    for (let n = start; n < channel.length; n++) channel[n] *= scale;
  }
}

/**
 * Pass 2 of the phrase, synchronously: the bar up to `fillStart`, then the fill; `unitSec` + 0.4 s
 * at the bar's rate with min(2, channels) channels. A mono bar gives identical channels.
 */
export function referenceMixFill(bar: AudioData, plan: FillRender): AudioData {
  const rate = bar.sampleRate;
  const channels = Math.min(2, bar.numberOfChannels);
  const frames = Math.ceil((plan.unitSec + FINAL_TAIL_SEC) * rate);
  const out = Array.from({ length: channels }, () => new Float32Array(frames));
  let soundEnd = plan.fillStart > 0 ? mixBar(out, bar, plan.fillStart) : 0;
  const sliceAudioOf = makeSliceCache(bar, channels);
  for (const step of plan.hits) {
    const audio = sliceAudioOf(step.slice, step.reverse);
    soundEnd = Math.max(soundEnd, mixStep(out, audio, step, plan.fillStart + step.at, rate));
  }
  holdPeak(out, Math.round(plan.fillStart * rate), soundEnd);
  return makeAudioData(out, rate);
}
