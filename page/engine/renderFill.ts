/**
 * The fill renderer: the bar up to the fill, faded out there, with the fill's steps mixed in and
 * the fill's peak held to 0.99. A mixer of its own that gives the mix of a Web Audio offline
 * graph (buffer sources with k-rate playback rates, gain nodes, a value curve for the bar's fade);
 * the steps are mixed as `mixStep` describes.
 */
import { makeAudioData, type AudioData } from "./audioData.ts";
import { fadeOutLength } from "./cutFades.ts";
import type { FillRender } from "./fillTypes.ts";
import { mixStep } from "./mixStep.ts";
import type { PictureParts } from "./fillPicture.ts";
import { makeSliceCache, type SliceStore } from "./sliceBuffers.ts";

export { rateAt, RENDER_QUANTUM } from "./mixStep.ts";

/** `final` runs this far past the bar line so that the last steps can ring out. */
export const FINAL_TAIL_SEC = 0.4;
/** The bar's source stops this long after the fill's start (it is faded to 0 by then). */
export const BAR_STOP_AFTER_SEC = 0.02;
/** Points of the raised-cosine curve that fades the bar out before the fill. */
const FADE_CURVE_POINTS = 64;
/** The fill's peak is held at this level. */
export const PEAK_CEILING = 0.99;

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

/**
 * Parts that the renders of one bar buffer share (a library build): each slice is cut once, and
 * the bar is faded before each fill start once, for every fill that starts there. Parts are keyed
 * by exactly what makes them, so sharing never changes a render.
 */
export interface RenderShare {
  /** Slice audio by exact frames, direction and channel count. */
  readonly slices: SliceStore;
  /** The bar faded out before a fill start (`mixBar`'s frames), by fill start, frames, channels. */
  readonly fadedBars: Map<string, Float32Array[]>;
  /** What the fills' pictures are mixed from and in (see `pictureFill`), made when first needed. */
  picture?: PictureParts;
}

/** An empty share for the renders of one bar buffer. */
export function makeRenderShare(): RenderShare {
  return { slices: new Map(), fadedBars: new Map() };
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

/** Largest |sample| of every channel over from..soundEnd − 1. */
export function peakLevel(out: Float32Array[], from: number, soundEnd = Infinity): number {
  let peak = 0;
  for (const channel of out) {
    const level = channelPeak(channel, Math.max(0, from), Math.min(channel.length, soundEnd));
    if (level > peak) peak = level;
  }
  return peak;
}

/**
 * Largest |sample| of channel[from..to − 1], four frames per step (the array checked once per
 * step). |x| against the peak: a test on the sign would be a branch that audio mispredicts.
 */
function channelPeak(channel: Float32Array, from: number, to: number): number {
  let peak = 0;
  let n = from | 0;
  const quadsTo = n + ((to - n) & ~3);
  for (; n < quadsTo; n = (n + 4) | 0) {
    const a = Math.abs(channel[n]);
    const b = Math.abs(channel[(n + 1) | 0]);
    const c = Math.abs(channel[(n + 2) | 0]);
    const d = Math.abs(channel[(n + 3) | 0]);
    if (a > peak) peak = a;
    if (b > peak) peak = b;
    if (c > peak) peak = c;
    if (d > peak) peak = d;
  }
  for (; n < to; n++) {
    const level = Math.abs(channel[n]);
    if (level > peak) peak = level;
  }
  return peak;
}

/**
 * Scales out[from..soundEnd − 1] by 0.99 ÷ peak when `peak`, that region's peak over every
 * channel, is above 0.99 (frames from `soundEnd` on are silent and stay so).
 */
export function scaleToCeiling(
  out: Float32Array[],
  peak: number,
  from: number,
  soundEnd = Infinity,
): void {
  if (peak <= PEAK_CEILING) return;
  const scale = PEAK_CEILING / peak;
  for (const channel of out) {
    const end = Math.min(channel.length, soundEnd);
    for (let n = Math.max(0, from); n < end; n++) channel[n] *= scale;
  }
}

/**
 * Scales out[from..] by 0.99 ÷ peak when that region's peak over every channel is above 0.99.
 * Frames from `soundEnd` on are known to be silent and are neither searched nor scaled.
 */
export function holdPeak(out: Float32Array[], from: number, soundEnd = Infinity): void {
  scaleToCeiling(out, peakLevel(out, from, soundEnd), from, soundEnd);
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
