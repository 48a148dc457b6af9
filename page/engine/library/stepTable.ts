/**
 * Test support for the fill generators: a hand-built bar of seven slices with known pools and
 * backbeat gains at 120 BPM, and a compact text form of expected steps to compare a generator's
 * output with, step by step.
 *
 * The bar (b = 0.5 s, a bar of 2 s), slices in time order:
 *
 * | name | start | dur  | voice | velocity | amp | TB  |
 * |------|-------|------|-------|----------|-----|-----|
 * | L0   | 0.00  | 0.30 | low   | 120      | 1.0 | 0.8 |
 * | H0   | 0.25  | 0.10 | high  | 90       | 0.2 | 3   |
 * | M0   | 0.50  | 0.25 | mid   | 110      | 0.8 | 1   |
 * | H1   | 0.75  | 0.12 | high  | 60       | 0.4 | 2   |
 * | L1   | 1.00  | 0.32 | low   | 100      | 0.5 | 1.6 |
 * | M1   | 1.25  | 0.20 | mid   | 80       | 0.4 | 2   |
 * | M2   | 1.50  | 0.15 | mid   | 50       | 0.2 | 3   |
 *
 * Pools (loudest first): low L0, L1; mid M0, M1, M2; high H0, H1. The loudest slice is L0, the
 * backbeat 0.8 (M0's amp), TB = min(3, 0.8 ÷ amp).
 *
 * A step is written "at ref gain [options]": `at` in seconds after the fill's start; ref a slice
 * name or "R<start>/<dur>" for a raw piece of the bar (absolute start in the bar); options
 * "r<rate>", "g<rateEnd>", "rev", "v<voice>", "vel<n>", "d<dur>" (the slice's dur when changed).
 * Unwritten options are the defaults: rate 1, no glide, forwards, the slice's voice, and the
 * velocity of the gain.
 */
import { expect, test } from "vitest";
import type { FillContext, FillSpec, FillStep, Slice } from "../render/fillTypes.ts";
import type { VoiceBand } from "../core/hit.ts";
import { findBuiltInFill } from "./builtInFills.ts";

export const HAND_BEAT_SEC = 0.5;
export const HAND_BAR_SEC = 2;

const slice = (start: number, dur: number, voice: VoiceBand, velocity: number, amp: number) => ({
  start,
  dur,
  voice,
  velocity,
  amp,
});

export const HAND_SLICES: Record<string, Slice> = {
  L0: slice(0, 0.3, "low", 120, 1),
  H0: slice(0.25, 0.1, "high", 90, 0.2),
  M0: slice(0.5, 0.25, "mid", 110, 0.8),
  H1: slice(0.75, 0.12, "high", 60, 0.4),
  L1: slice(1, 0.32, "low", 100, 0.5),
  M1: slice(1.25, 0.2, "mid", 80, 0.4),
  M2: slice(1.5, 0.15, "mid", 50, 0.2),
};

const S = HAND_SLICES;
const HAND_POOLS: Record<VoiceBand, Slice[]> = {
  low: [S.L0, S.L1],
  mid: [S.M0, S.M1, S.M2],
  high: [S.H0, S.H1],
};
/** TB of each slice by its start (a slice with a changed `dur` keeps its level). */
const HAND_TB = new Map<number, number>([
  [S.L0.start, 0.8],
  [S.H0.start, 3],
  [S.M0.start, 1],
  [S.H1.start, 2],
  [S.L1.start, 1.6],
  [S.M1.start, 2],
  [S.M2.start, 3],
]);

/**
 * The hand-built context for a fill of `beats` beats (fill start 2 − beats × 0.5 s), or over
 * the given slices (pools then hold every slice, loudest first, as a bar of one voice would).
 */
export function handContext(beats: number, slices?: Slice[]): FillContext {
  const fillStart = HAND_BAR_SEC - beats * HAND_BEAT_SEC;
  const all = slices ?? [S.L0, S.H0, S.M0, S.H1, S.L1, S.M1, S.M2];
  const byVelocity = [...all].sort((a, b) => b.velocity - a.velocity);
  return {
    beat: HAND_BEAT_SEC,
    slices: all,
    pool: (voice) => (slices ? byVelocity : HAND_POOLS[voice]),
    fillStart,
    span: HAND_BAR_SEC - fillStart,
    backbeat: 0.8,
    toBackbeat: (s) => {
      const known = HAND_TB.get(s.start);
      if (known === undefined) throw new Error("toBackbeat asked of an unknown slice");
      return known;
    },
  };
}

/** A step reduced to comparable fields, numbers rounded to 1e-6. */
interface StepRow {
  at: number;
  ref: string;
  dur: number;
  gain: number;
  rate: number;
  rateEnd: number | null;
  reverse: boolean;
  voice: VoiceBand;
  vel: number;
}

const round6 = (x: number) => Math.round(x * 1e6) / 1e6;
const velOf = (gain: number) => Math.min(127, Math.max(1, Math.round(gain * 127)));

function refOf(s: Slice): string {
  for (const [name, known] of Object.entries(HAND_SLICES)) {
    if (known.start === s.start && known.voice === s.voice && known.velocity === s.velocity) {
      return name;
    }
  }
  if (s.voice === "mid" && s.velocity === 100 && s.amp === 1) return `R${round6(s.start)}`;
  return `?${s.start}`;
}

function rowOfStep(step: FillStep): StepRow {
  return {
    at: round6(step.at),
    ref: refOf(step.slice),
    dur: round6(step.slice.dur),
    gain: round6(step.gain),
    rate: round6(step.rate),
    rateEnd: step.rateEnd === undefined ? null : round6(step.rateEnd),
    reverse: step.reverse,
    voice: step.voice,
    vel: step.vel,
  };
}

/** Parses one written step (see the module comment). */
export function parseRow(text: string): StepRow {
  const [atText, ref, gainText, ...options] = text.trim().split(/\s+/);
  const gain = Number(gainText);
  let sliceRef = ref;
  let dur: number;
  let voice: VoiceBand;
  const raw = ref.match(/^R([\d.]+)\/([\d.]+)$/);
  if (raw) {
    sliceRef = `R${round6(Number(raw[1]))}`;
    dur = Number(raw[2]);
    voice = "mid";
  } else {
    const known = HAND_SLICES[ref];
    if (!known) throw new Error(`unknown slice ${ref} in "${text}"`);
    dur = known.dur;
    voice = known.voice;
  }
  const row: StepRow = {
    at: round6(Number(atText)),
    ref: sliceRef,
    dur: round6(dur),
    gain: round6(gain),
    rate: 1,
    rateEnd: null,
    reverse: false,
    voice,
    vel: velOf(gain),
  };
  for (const option of options) {
    if (option === "rev") row.reverse = true;
    else if (option.startsWith("vel")) row.vel = Number(option.slice(3));
    else if (option.startsWith("v")) row.voice = option.slice(1) as VoiceBand;
    else if (option.startsWith("r")) row.rate = round6(Number(option.slice(1)));
    else if (option.startsWith("g")) row.rateEnd = round6(Number(option.slice(1)));
    else if (option.startsWith("d")) row.dur = round6(Number(option.slice(1)));
    else throw new Error(`unknown option ${option} in "${text}"`);
  }
  if (Object.values(row).some((v) => typeof v === "number" && Number.isNaN(v))) {
    throw new Error(`unreadable step "${text}"`);
  }
  return row;
}

/** Numbers equal within rounding of the written values (they carry up to seven decimals). */
function closeRows(actual: StepRow[], expected: StepRow[]): StepRow[] {
  return actual.map((row, i) => {
    const want = expected[i];
    if (!want) return row;
    const snapped = { ...row };
    for (const key of ["at", "dur", "gain", "rate", "rateEnd"] as const) {
      const a = row[key];
      const e = want[key];
      if (typeof a === "number" && typeof e === "number" && Math.abs(a - e) <= 2e-6) {
        snapped[key] = e;
      }
    }
    return snapped;
  });
}

/** Runs the fill's generator on the context and compares its steps with the written ones. */
export function expectSteps(spec: FillSpec, ctx: FillContext, written: string[]): void {
  const expected = written.map(parseRow);
  const actual = spec.build(ctx).map(rowOfStep);
  expect(closeRows(actual, expected)).toEqual(expected);
}

/** The built-in fill with this id; an unknown id is a mistake in the test. */
export function builtInFill(id: string): FillSpec {
  const spec = findBuiltInFill(id);
  if (!spec) throw new Error(`no built-in fill ${id}`);
  return spec;
}

/** One test per fill: its generator on the hand-built bar gives the written steps. */
export function testStepTables(tables: Record<string, string[]>): void {
  test.each(Object.entries(tables))("%s places its steps as its formula says", (id, rows) => {
    const spec = builtInFill(id);
    expectSteps(spec, handContext(spec.beats), rows);
  });
}
