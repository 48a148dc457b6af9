/**
 * The fill generators' toolkit: cutting the analysed bar into slices, voice pools, steps, and the
 * context a generator is called with. Pure functions of their arguments.
 */
import type { AudioData } from "../core/audioData.ts";
import type { FillContext, FillStep, Slice } from "./fillTypes.ts";
import type { BarAnalysis, VoiceBand } from "../core/hit.ts";

/** Each slice runs this far into the next hit (seconds). */
const SLICE_OVERLAP_SEC = 0.09;
const SLICE_MIN_SEC = 0.02;
const SLICE_MAX_SEC = 0.55;
/** A slice's `amp` is the bar's peak over this much of its attack. */
const SLICE_ATTACK_SEC = 0.03;
/** `toBackbeat` never raises a slice by more than this. */
const BACKBEAT_GAIN_CAP = 3;

/**
 * The bar's hits before `unitSec`, in time order, as slices running 90 ms into the next hit
 * (20..550 ms); `amp` is the peak of the bar's first channel over the slice's first 30 ms, or
 * the hit's own `amp` where that is 0.
 */
export function makeSlices(analysis: BarAnalysis, unitSec: number, bar: AudioData): Slice[] {
  const hits = analysis.onsets.filter((hit) => hit.time < unitSec).sort((a, b) => a.time - b.time);
  const samples = bar.getChannelData(0);
  const rate = bar.sampleRate;
  return hits.map((hit, i) => {
    const start = hit.time;
    const next = i + 1 < hits.length ? hits[i + 1].time : unitSec;
    const dur = Math.min(SLICE_MAX_SEC, Math.max(SLICE_MIN_SEC, next - start + SLICE_OVERLAP_SEC));
    const from = Math.max(0, Math.round(start * rate));
    const to = Math.min(samples.length, Math.round((start + SLICE_ATTACK_SEC) * rate));
    let peak = 0;
    for (let n = from; n < to; n++) {
      const level = Math.abs(samples[n]);
      if (level > peak) peak = level;
    }
    return { start, dur, voice: hit.band, velocity: hit.velocity, amp: peak > 0 ? peak : hit.amp };
  });
}

/** The slices of one voice (all slices when it has none), by velocity high to low, stable. */
export function voicePool(slices: readonly Slice[], voice: VoiceBand): Slice[] {
  const own = slices.filter((slice) => slice.voice === voice);
  return byVelocity(own.length > 0 ? own : slices);
}

/** All slices by velocity, high to low; equal velocities keep time order. */
function byVelocity(slices: readonly Slice[]): Slice[] {
  return [...slices].sort((a, b) => b.velocity - a.velocity);
}

/** The loudest slice of the bar (by velocity, the earliest among equals). */
export function loudest(slices: readonly Slice[]): Slice {
  return byVelocity(slices)[0];
}

/** Options of a step; see `FillStep`. */
export interface StepOptions {
  rate?: number;
  rateEnd?: number;
  reverse?: boolean;
  voice?: VoiceBand;
  vel?: number;
}

/** MIDI velocity of a gain: clamp(round(gain × 127), 1, 127). */
export function velocityOfGain(gain: number): number {
  return Math.min(127, Math.max(1, Math.round(gain * 127)));
}

/**
 * A step at `at` seconds after the fill's start. Options default to rate 1, no glide, forwards,
 * the slice's voice and the velocity of the gain.
 */
export function makeStep(
  at: number,
  slice: Slice,
  gain: number,
  options: StepOptions = {},
): FillStep {
  const step: FillStep = {
    at,
    slice,
    gain,
    rate: options.rate ?? 1,
    reverse: options.reverse ?? false,
    voice: options.voice ?? slice.voice,
    vel: options.vel ?? velocityOfGain(gain),
  };
  if (options.rateEnd !== undefined) step.rateEnd = options.rateEnd;
  return step;
}

/** Element n of the list, cycling (n modulo its length; negative n counts from the end). */
export function pick<T>(list: readonly T[], n: number): T {
  const count = list.length;
  return list[((n % count) + count) % count];
}

/** A piece of the bar cut at an arbitrary time: voice "mid", velocity 100, amp 1. */
export function rawSlice(start: number, dur: number): Slice {
  return { start, dur, voice: "mid", velocity: 100, amp: 1 };
}

/** The slice with its `dur` limited to at most `maxSec`. */
export function upTo(slice: Slice, maxSec: number): Slice {
  return { ...slice, dur: Math.min(slice.dur, maxSec) };
}

/** The slice with its `dur` replaced. */
export function lasting(slice: Slice, durSec: number): Slice {
  return { ...slice, dur: durSec };
}

/** The loudest snare level: the largest `amp` of the "mid" slices (of all when none), ≥ 1e-6. */
export function backbeatLevel(slices: readonly Slice[]): number {
  const mids = slices.filter((slice) => slice.voice === "mid");
  const source = mids.length > 0 ? mids : slices;
  return source.reduce((level, slice) => Math.max(level, slice.amp), 1e-6);
}

/** The gain that brings a slice to the backbeat level, at most 3. */
export function gainToBackbeat(backbeat: number, slice: Slice): number {
  return Math.min(BACKBEAT_GAIN_CAP, backbeat / Math.max(1e-6, slice.amp));
}

/** The context a generator is called with; pools are computed once per voice. */
export function makeFillContext(
  slices: readonly Slice[],
  beat: number,
  fillStart: number,
  span: number,
): FillContext {
  const pools = new Map<VoiceBand, Slice[]>();
  const backbeat = backbeatLevel(slices);
  return {
    beat,
    slices,
    pool: (voice) => {
      let pool = pools.get(voice);
      if (!pool) {
        pool = voicePool(slices, voice);
        pools.set(voice, pool);
      }
      return pool;
    },
    fillStart,
    span,
    backbeat,
    toBackbeat: (slice) => gainToBackbeat(backbeat, slice),
  };
}
