/**
 * The fill renderer: the bar up to the fill, faded out there, with the fill's steps mixed in and
 * the fill's peak held to 0.99. A mixer of its own that gives the mix of a Web Audio offline
 * graph (buffer sources with k-rate playback rates, gain nodes, a value curve for the bar's fade):
 * sample-accurate starts with the sub-sample offset, linear interpolation between samples
 * (extrapolated from the last two at the slice's end), rates as 32-bit floats, the rate glide
 * evaluated once per 128-frame render quantum.
 */
import { makeAudioData, type AudioData } from "./audioData.ts";
import { fadeOutLength } from "./cutFades.ts";
import type { FillRender, FillStep } from "./fillTypes.ts";
import { makeSliceCache, type SliceAudio, type SliceStore } from "./sliceBuffers.ts";

/** `final` runs this far past the bar line so that the last steps can ring out. */
export const FINAL_TAIL_SEC = 0.4;
/** The bar's source stops this long after the fill's start (it is faded to 0 by then). */
export const BAR_STOP_AFTER_SEC = 0.02;
/** Points of the raised-cosine curve that fades the bar out before the fill. */
const FADE_CURVE_POINTS = 64;
/** Frames per render quantum: playback rates are evaluated once per quantum. */
export const RENDER_QUANTUM = 128;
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
}

/** An empty share for the renders of one bar buffer. */
export function makeRenderShare(): RenderShare {
  return { slices: new Map(), fadedBars: new Map() };
}

/**
 * Plays the bar through its fade-out before `fillStart` into `out`, copying the frames from
 * `share` when a render of the same bar, fill start and shape made them already.
 * Returns the frame after the last one written.
 */
function mixSharedBar(
  out: Float32Array[],
  bar: AudioData,
  fillStart: number,
  share: RenderShare | undefined,
): number {
  if (!share) return mixBar(out, bar, fillStart);
  const key = `${fillStart}:${out[0].length}:${out.length}`;
  let faded = share.fadedBars.get(key);
  if (!faded) {
    const { end } = barFade(bar, fillStart, out[0].length);
    faded = out.map(() => new Float32Array(end));
    mixBar(faded, bar, fillStart);
    share.fadedBars.set(key, faded);
  }
  out.forEach((channel, g) => channel.set(faded[g]));
  return faded[0].length;
}

/** The step's playback rate (a 32-bit float, ≥ 0) in the render quantum from `quantumSec`. */
export function rateAt(step: FillStep, startSec: number, quantumSec: number): number {
  const progress = (quantumSec - startSec) / step.slice.dur;
  const rate =
    step.rateEnd === undefined || !(progress > 0)
      ? step.rate
      : progress >= 1
        ? step.rateEnd
        : step.rate + (step.rateEnd - step.rate) * progress;
  return Math.max(0, Math.fround(rate));
}

/**
 * Adds one channel of a step's slice from frame `first` (the first frame at or after the start),
 * read at the step's rate, times its gain. Frames from `clearFrom` on hold nothing yet: there
 * the sum 0 + value is stored without reading the frame first. Returns the frame after the last
 * one written.
 */
function mixStepChannel(
  channel: Float32Array,
  source: Float32Array,
  step: FillStep,
  startSec: number,
  rate: number,
  first: number,
  clearFrom: number,
): number {
  const frames = channel.length;
  const length = source.length;
  const startFrame = startSec * rate;
  const gain = step.gain;
  // Without a glide the rate never changes, so the whole step is one stretch.
  const glides = step.rateEnd !== undefined;
  let n = first;
  let quantumEnd = (Math.floor(n / RENDER_QUANTUM) + 1) * RENDER_QUANTUM;
  let speed = rateAt(step, startSec, (quantumEnd - RENDER_QUANTUM) / rate);
  let position = (n - startFrame) * speed;
  while (n < frames && position < length) {
    if (n >= quantumEnd) {
      speed = rateAt(step, startSec, quantumEnd / rate);
      quantumEnd += RENDER_QUANTUM;
    }
    const stretchEnd = glides && quantumEnd < frames ? quantumEnd : frames;
    if (speed === 0) {
      channel[n] += gain * sampleAt(source, position);
      return n + 1;
    }
    if (speed === 1 && position === Math.floor(position)) {
      // On whole frames at rate 1 the interpolation weight is 0: a plain gain-and-add.
      const count = Math.min(stretchEnd - n, length - position);
      addScaled(channel, n, source, position, count, gain, clearFrom);
      n += count;
      position += count;
      continue;
    }
    // Positions are never negative, so `| 0` is the floor. Up to the last pair of samples no
    // extrapolation is needed; the position past it is handled one frame at a time below.
    const lastPair = length - 1;
    const addEnd = Math.min(stretchEnd, clearFrom);
    for (; n < addEnd && position < lastPair; n++) {
      const i = position | 0;
      const a = source[i];
      channel[n] += gain * (a + (position - i) * (source[i + 1] - a));
      position += speed;
    }
    for (; n < stretchEnd && position < lastPair; n++) {
      const i = position | 0;
      const a = source[i];
      channel[n] = 0 + gain * (a + (position - i) * (source[i + 1] - a));
      position += speed;
    }
    if (n < stretchEnd && position < length) {
      channel[n] += gain * sampleAt(source, position);
      n++;
      position += speed;
    }
  }
  return n;
}

/**
 * Adds source[from + k] × gain to channel[at + k] for k < count; from frame `clearFrom` on the
 * channel holds nothing yet, so 0 + value is stored there without reading the frame first.
 */
function addScaled(
  channel: Float32Array,
  at: number,
  source: Float32Array,
  from: number,
  count: number,
  gain: number,
  clearFrom: number,
): void {
  // Whole-number indices: a double index costs a conversion per sample.
  const shift = (from | 0) - at;
  const end = at + count;
  const addEnd = Math.min(end, Math.max(at, clearFrom));
  for (let n = at; n < addEnd; n++) channel[n] += gain * source[n + shift];
  for (let n = addEnd; n < end; n++) channel[n] = 0 + gain * source[n + shift];
}

/** The source at `position`, linear between samples; past the last the line through the last two. */
function sampleAt(source: Float32Array, position: number): number {
  const i = Math.floor(position);
  const last = i + 1 >= source.length;
  const a = last ? Math.max(0, i - 1) : i;
  const b = last ? i : i + 1;
  return source[i] + (position - i) * (source[b] - source[a]);
}

/**
 * Adds one step's slice, started at `startSec`, resampled by its rate, times its gain; frames from
 * `clearFrom` on hold nothing yet. Returns the frame after the last one written.
 */
function mixStep(
  out: Float32Array[],
  audio: SliceAudio,
  step: FillStep,
  startSec: number,
  rate: number,
  clearFrom: number,
): number {
  const first = Math.max(0, Math.ceil(startSec * rate));
  if (first >= out[0].length) return 0;
  let end = first;
  for (let c = 0; c < out.length; c++) {
    const source = audio[Math.min(c, audio.length - 1)];
    end = mixStepChannel(out[c], source, step, startSec, rate, first, clearFrom);
  }
  return end;
}

/** Largest |sample| of every channel over from..soundEnd − 1. */
export function peakLevel(out: Float32Array[], from: number, soundEnd = Infinity): number {
  let peak = 0;
  for (const channel of out) {
    const end = Math.min(channel.length, soundEnd);
    for (let n = Math.max(0, from); n < end; n++) {
      // |x| against the peak: a test on the sign would be a branch that audio mispredicts.
      const level = Math.abs(channel[n]);
      if (level > peak) peak = level;
    }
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
  const frames = Math.ceil((plan.unitSec + FINAL_TAIL_SEC) * rate);
  const channels = Array.from({ length: count }, () => new Float32Array(frames));
  let soundEnd = plan.fillStart > 0 ? mixSharedBar(channels, bar, plan.fillStart, share) : 0;
  const sliceAudioOf = makeSliceCache(bar, count, share?.slices);
  for (const step of plan.hits) {
    const audio = sliceAudioOf(step.slice, step.reverse);
    // Every write so far lies before `soundEnd`: the frames from there on are still 0.
    const end = mixStep(channels, audio, step, plan.fillStart + step.at, rate, soundEnd);
    soundEnd = Math.max(soundEnd, end);
  }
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
