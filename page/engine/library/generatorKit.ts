/**
 * The shorthand the built-in fill generators are written in: the beat, the span and the fill's
 * start in seconds, the voice pools indexed cyclically, the loop's backbeat gain, and the two
 * stroke shapes several kit fills share (a backbeat accent with its grace note, a ghost note).
 */
import { makeStep, pick, rawSlice, upTo, lasting } from "../render/fillSteps.ts";
import type { FillContext, FillStep, Slice } from "../render/fillTypes.ts";
import type { VoiceBand } from "../core/hit.ts";

/**
 * Times closer than this count as equal when a generator decides whether a stroke still fits
 * before the bar line or how many whole divisions fit in the span: sums of beat fractions carry
 * rounding errors of a few ulps, and a stroke that lands on the bar line only by rounding must
 * not sound there. Far below one sample at any rate.
 */
const TIME_EPSILON_SEC = 1e-9;

/** Whether time `t` lies before `limit` (seconds), ignoring rounding errors. */
export function isBefore(t: number, limit: number): boolean {
  return t < limit - TIME_EPSILON_SEC;
}

/** How many whole `stepSec` fit in `totalSec`: ⌊total ÷ step⌋, ignoring rounding errors. */
export function countFitting(totalSec: number, stepSec: number): number {
  return Math.floor(totalSec / stepSec + TIME_EPSILON_SEC);
}

/** A voice pool read cyclically: element n modulo the pool's length ([0] the loudest). */
export type PoolPick = (n: number) => Slice;

export interface GeneratorKit {
  /** Seconds per beat. */
  b: number;
  /** Seconds from the fill's start to the bar line. */
  S: number;
  /** Seconds into the bar where the fill starts. */
  F0: number;
  L: PoolPick;
  M: PoolPick;
  H: PoolPick;
  /** The pool of any voice, read cyclically. */
  of: (voice: VoiceBand, n: number) => Slice;
  /** The gain (at most 3) that brings a slice to the loop's backbeat level. */
  TB: (slice: Slice) => number;
  /** The piece of the bar from `x` seconds after the fill's start, `d` seconds long. */
  raw: (x: number, d: number) => Slice;
}

export function kit(ctx: FillContext): GeneratorKit {
  const of = (voice: VoiceBand, n: number) => pick(ctx.pool(voice), n);
  return {
    b: ctx.beat,
    S: ctx.span,
    F0: ctx.fillStart,
    L: (n) => of("low", n),
    M: (n) => of("mid", n),
    H: (n) => of("high", n),
    of,
    TB: ctx.toBackbeat,
    raw: (x, d) => rawSlice(ctx.fillStart + x, d),
  };
}

/** Lead of a snare grace note ahead of its accent, seconds. */
const GRACE_LEAD_SEC = 0.018;

/**
 * A snare accent at `t` brought to the backbeat: w = M[k mod 2] up to `maxSec`, gain TB(w),
 * voice mid. With `grace`, first a grace note at max(0, t − 18 ms): M[k mod 2 + 1] lasting as
 * long as w, at 0.45 of the accent's gain, a touch higher (rate 1.05), voice mid.
 */
export function accentSteps(
  { M, TB }: GeneratorKit,
  t: number,
  k: number,
  maxSec: number,
  grace: boolean,
): FillStep[] {
  const w = upTo(M(k % 2), maxSec);
  const gain = TB(w);
  const accent = makeStep(t, w, gain, { voice: "mid" });
  if (!grace) return [accent];
  const graceSlice = lasting(M((k % 2) + 1), w.dur);
  const graceNote = makeStep(Math.max(0, t - GRACE_LEAD_SEC), graceSlice, 0.45 * gain, {
    rate: 1.05,
    voice: "mid",
  });
  return [graceNote, accent];
}

/**
 * A ghost note at `t` with base gain g: on odd `index` the kick L[0] at 1.25g (voice low), on
 * even `index` the quiet snare M[2] at 0.85g (voice mid).
 */
export function ghostStep({ L, M }: GeneratorKit, t: number, index: number, g: number): FillStep {
  return index % 2 === 1
    ? makeStep(t, L(0), 1.25 * g, { voice: "low" })
    : makeStep(t, M(2), 0.85 * g, { voice: "mid" });
}

/**
 * A bar of 16ths with backbeat accents on the listed 16ths (0..15): each accent is M[p mod 2]
 * lasting up to 1.1 × its distance to the next accent (or to the bar line), with a grace note
 * when `grace` is set (see `accentSteps`); every other 16th is `ghost` of its time and number.
 */
export function accentedSixteenths(
  k: GeneratorKit,
  accents: readonly number[],
  grace: boolean,
  ghost: (t: number, p: number) => FillStep,
): FillStep[] {
  const o = k.b / 4;
  const steps: FillStep[] = [];
  for (let p = 0; p <= 15; p++) {
    const t = p * o;
    if (accents.includes(p)) {
      const next = accents.find((q) => q > p) ?? 16;
      steps.push(...accentSteps(k, t, p, (next - p) * o * 1.1, grace));
    } else {
      steps.push(ghost(t, p));
    }
  }
  return steps;
}
