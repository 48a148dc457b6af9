/**
 * The fill renderer: the bar up to the fill, faded out there, with the fill's steps mixed in and
 * the fill's peak held to 0.99. A mixer of its own that gives the mix of a Web Audio offline
 * graph (buffer sources with k-rate playback rates, gain nodes, a value curve for the bar's fade);
 * the steps are mixed as `mixStep` describes.
 */
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import { fadeOutLength } from "./cutFades.ts";
import type { FillRender } from "./fillTypes.ts";
import { mixStep } from "./mixStep.ts";
import { holdPeak } from "./peakLevel.ts";
import type { RenderShare } from "./renderShare.ts";
import { speakerMix } from "./speakerMix.ts";
import { makeSliceCache, type SliceStore } from "./sliceBuffers.ts";

export { rateAt, RENDER_QUANTUM } from "./mixStep.ts";

/** `final` runs this far past the bar line so that the last steps can ring out. */
export const FINAL_TAIL_SEC = 0.4;
/** The bar's source stops this long after the fill's start (it is faded to 0 by then). */
export const BAR_STOP_AFTER_SEC = 0.02;
/** Points of the raised-cosine curve that fades the bar out before the fill. */
const FADE_CURVE_POINTS = 64;

/** The 64-point raised cosine from 1 down to 0: 0.5 + 0.5 cos(π b ÷ 63). */
export function barFadeCurve(): Float32Array {
  const curve = new Float32Array(FADE_CURVE_POINTS);
  for (let b = 0; b < FADE_CURVE_POINTS; b++) {
    curve[b] = 0.5 + 0.5 * Math.cos((Math.PI * b) / (FADE_CURVE_POINTS - 1));
  }
  return curve;
}

/** Gain of a value curve over startSec..startSec + durSec at timeSec, linear between points. */
export function curveValue(
  curve: Float32Array,
  startSec: number,
  durSec: number,
  timeSec: number,
): number {
  if (timeSec < startSec) return 1;
  if (timeSec >= startSec + durSec) return curve[curve.length - 1];
  const position = ((timeSec - startSec) / durSec) * (curve.length - 1);
  const k = Math.floor(position);
  const next = Math.min(k + 1, curve.length - 1);
  return curve[k] + (curve[next] - curve[k]) * (position - k);
}

/** Where the bar plays in a render: its fade curve's start and length, the fade's frames. */
export interface BarFade {
  curveStart: number;
  fadeSec: number;
  /** First frame of the fade: frames before it play at gain 1. */
  fadeFrom: number;
  /** The frame after the bar's last. */
  end: number;
}

/** The bar's fade-out before `fillStart` in a render of `frames` frames. */
export function barFade(bar: AudioData, fillStart: number, frames: number): BarFade {
  const rate = bar.sampleRate;
  const fadeSec = Math.min(
    fillStart,
    fadeOutLength(bar.getChannelData(0), Math.round(fillStart * rate), rate),
  );
  const curveStart = fillStart - fadeSec;
  const stopSec = Math.min(bar.duration, fillStart + BAR_STOP_AFTER_SEC);
  const end = Math.min(frames, bar.length, Math.ceil(stopSec * rate));
  // The first frame whose time reaches the curve's start starts the fade.
  let fadeFrom = Math.min(end, Math.max(0, Math.ceil(curveStart * rate)));
  while (fadeFrom > 0 && (fadeFrom - 1) / rate >= curveStart) fadeFrom--;
  return { curveStart, fadeSec, fadeFrom, end };
}

/**
 * Plays the bar from 0 through its fade-out before `fillStart` into `out`.
 * Returns the frame after the last one written.
 */
function mixBar(out: Float32Array[], bar: AudioData, fillStart: number): number {
  const rate = bar.sampleRate;
  const { curveStart, fadeSec, fadeFrom, end } = barFade(bar, fillStart, out[0].length);
  const curve = barFadeCurve();
  const gains = new Float64Array(Math.max(0, end - fadeFrom));
  for (let n = fadeFrom; n < end; n++) {
    gains[n - fadeFrom] = curveValue(curve, curveStart, fadeSec, n / rate);
  }
  for (let g = 0; g < out.length; g++) {
    const channel = out[g];
    const source = bar.getChannelData(Math.min(g, bar.numberOfChannels - 1));
    channel.set(source.subarray(0, fadeFrom));
    for (let n = fadeFrom; n < end; n++) channel[n] = source[n] * gains[n - fadeFrom];
  }
  return end;
}

/** The bar faded before `fillStart` (`mixBar`'s frames of a `frames`-long render), made once. */
export function fadedBarOf(
  bar: AudioData,
  fillStart: number,
  frames: number,
  count: number,
  share: RenderShare,
): Float32Array[] {
  const key = `${fillStart}:${frames}:${count}`;
  let faded = share.fadedBars.get(key);
  if (!faded) {
    const { end } = barFade(bar, fillStart, frames);
    faded = Array.from({ length: count }, () => new Float32Array(end));
    mixBar(faded, bar, fillStart);
    share.fadedBars.set(key, faded);
  }
  return faded;
}

/**
 * Mixes the fill's steps, cut from `bar`, into `channels`, whose frames from `soundEnd` on hold
 * nothing yet. `slices` keeps slice audio across renders of the same bar. Returns the new
 * `soundEnd`: the frame after the last one written.
 */
export function mixSteps(
  channels: Float32Array[],
  bar: AudioData,
  plan: FillRender,
  slices: SliceStore | undefined,
  soundEnd: number,
): number {
  const rate = bar.sampleRate;
  const sliceAudioOf = makeSliceCache(bar, channels.length, slices);
  for (const step of plan.hits) {
    const audio = sliceAudioOf(step.slice, step.reverse);
    // Every write so far lies before `soundEnd`: the frames from there on are still 0.
    const end = mixStep(channels, audio, step, plan.fillStart + step.at, rate, soundEnd);
    soundEnd = Math.max(soundEnd, end);
  }
  return soundEnd;
}

/** Frames of a fill's final pass: its unit and the tail, at the bar's rate. */
export function finalPassFrames(plan: FillRender, rate: number): number {
  return Math.ceil((plan.unitSec + FINAL_TAIL_SEC) * rate);
}

/** A fill's mix before its peak is held from `holdFrom`; frames from `soundEnd` on are silent. */
export interface UnheldMix {
  channels: Float32Array[];
  holdFrom: number;
  soundEnd: number;
}

/**
 * The bar and the fill's steps mixed as `mixFill` mixes them, the peak not yet held. `share`
 * holds parts for other renders of the same bar buffer.
 */
export function mixUnheld(bar: AudioData, plan: FillRender, share?: RenderShare): UnheldMix {
  bar = speakerMix(bar);
  const rate = bar.sampleRate;
  const count = Math.min(2, bar.numberOfChannels);
  const frames = finalPassFrames(plan, rate);
  const channels = Array.from({ length: count }, () => new Float32Array(frames));
  let soundEnd = 0;
  if (plan.fillStart > 0 && share) {
    const faded = fadedBarOf(bar, plan.fillStart, frames, count, share);
    channels.forEach((channel, g) => channel.set(faded[g]));
    soundEnd = faded[0].length;
  } else if (plan.fillStart > 0) {
    soundEnd = mixBar(channels, bar, plan.fillStart);
  }
  soundEnd = mixSteps(channels, bar, plan, share?.slices, soundEnd);
  return { channels, holdFrom: Math.round(plan.fillStart * rate), soundEnd };
}

/**
 * Pass 2 of the phrase, synchronously: the bar up to `fillStart`, then the fill; `unitSec` + 0.4 s
 * at the bar's rate with min(2, channels) channels. A mono bar gives identical channels.
 * `share` holds parts for other renders of the same bar.
 */
export function mixFill(bar: AudioData, plan: FillRender, share?: RenderShare): AudioData {
  const { channels, holdFrom, soundEnd } = mixUnheld(bar, plan, share);
  holdPeak(channels, holdFrom, soundEnd);
  return makeAudioData(channels, bar.sampleRate);
}

/** Pass 2 of the phrase (see `mixFill`), as the asynchronous render the page awaits. */
export async function renderFill(bar: AudioData, plan: FillRender): Promise<AudioData> {
  return mixFill(bar, plan);
}
