/** Edit: gates, rushes and automation moves. */
import { lasting, makeStep } from "../../render/fillSteps.ts";
import type { FillContext, FillGenerator, FillSpec, FillStep } from "../../render/fillTypes.ts";
import { countFitting, isBefore, kit } from "../generatorKit.ts";

/**
 * A run of snares M[u mod 3] (voice mid) whose gaps change from stroke to stroke: each lasts
 * `durPerGap` times its gap, at most `maxDurSec`; gain and rate follow the place in the span
 * (t ÷ S). The run stops at the bar line or after `maxSteps` strokes.
 */
interface SnareRun {
  firstGapSec: number;
  nextGap: (gapSec: number) => number;
  maxSteps: number;
  maxDurSec: number;
  durPerGap: number;
  gain: (place: number) => number;
  rate: (place: number) => number;
}

function snareRun(ctx: FillContext, run: SnareRun): FillStep[] {
  const { S, M } = kit(ctx);
  const steps: FillStep[] = [];
  let t = 0;
  let a = run.firstGapSec;
  for (let u = 0; isBefore(t, S) && u < run.maxSteps; u++) {
    const slice = lasting(M(u % 3), Math.min(run.maxDurSec, run.durPerGap * a));
    const place = t / S;
    steps.push(makeStep(t, slice, run.gain(place), { voice: "mid", rate: run.rate(place) }));
    t += a;
    a = run.nextGap(a);
  }
  return steps;
}

/** Snares from 8ths closing in (each gap 0.86 of the last) down to 24ths, rising into the drop. */
const snarerush: FillGenerator = (ctx) =>
  snareRun(ctx, {
    firstGapSec: ctx.beat / 2,
    nextGap: (a) => Math.max(ctx.beat / 24, 0.86 * a),
    maxSteps: 48,
    maxDurSec: 0.2,
    durPerGap: 1.3,
    gain: (place) => Math.min(1, 0.35 + 0.65 * place),
    rate: (place) => 1 + 0.1 * place,
  });

/** Gains of the four 16ths of a beat under the pump: ducked on the beat, recovering. */
const PUMP_GAINS = [0.28, 0.55, 0.8, 1];

const pump: FillGenerator = (ctx) => {
  const { b, S, raw } = kit(ctx);
  const e = b / 4;
  return Array.from({ length: countFitting(S, e) }, (_, u) =>
    makeStep(u * e, raw(u * e, 1.15 * e), PUMP_GAINS[u % 4]),
  );
};

/** Shortest strobe period, seconds: the gate stops once it would close faster. */
const STROBE_MIN_PERIOD_SEC = 0.01;

/** The bar let through for half of each period, the period shrinking to 0.78 of itself. */
const strobe: FillGenerator = (ctx) => {
  const { b, S, raw } = kit(ctx);
  const steps: FillStep[] = [];
  let t = 0;
  let o = b / 2;
  while (isBefore(t, S) && o > STROBE_MIN_PERIOD_SEC) {
    steps.push(makeStep(t, raw(t, 0.5 * o), 1));
    t += o;
    o *= 0.78;
  }
  return steps;
};

/** The fill's 16ths played two forward, the same two again, in every group of four. */
const cutback: FillGenerator = (ctx) => {
  const { b, S, raw } = kit(ctx);
  const e = b / 4;
  const count = countFitting(S, e);
  return Array.from({ length: count }, (_, a) => {
    const u = Math.floor(a / 4) * 4 + (a % 2);
    return makeStep(a * e, raw(Math.min(u, count - 1) * e, 0.98 * e), a % 4 < 2 ? 1 : 0.78);
  });
};

/** 16ths in each group of eight that carry the 3-3-2 accent. */
const STAMMER_ACCENTS = [0, 3, 6];

/** The fill's first 16th (a little longer) on every 16th, accented 3-3-2. */
const stammer: FillGenerator = (ctx) => {
  const { b, S, raw } = kit(ctx);
  const e = b / 4;
  const s = raw(0, 1.4 * e);
  const steps: FillStep[] = [];
  for (let u = 0; isBefore(u * e, S); u++) {
    steps.push(makeStep(u * e, s, STAMMER_ACCENTS.includes(u % 8) ? 1 : 0.4));
  }
  return steps;
};

/** Snares from a 24th apart, each gap 1.28 times the last, fading and settling in pitch. */
const bounce: FillGenerator = (ctx) =>
  snareRun(ctx, {
    firstGapSec: ctx.beat / 24,
    nextGap: (a) => 1.28 * a,
    maxSteps: 40,
    maxDurSec: 0.25,
    durPerGap: 1.4,
    gain: (place) => Math.max(0.18, 1 - 0.9 * place),
    rate: (place) => 1 + 0.12 * (1 - place),
  });

export const editFills: FillSpec[] = [
  {
    id: "snarerush",
    family: "edit",
    label: "Snare Rush",
    beats: 4,
    color: "#edaa4a",
    blurb: "One snare accelerating smoothly across the bar to the drop.",
    build: snarerush,
  },
  {
    id: "pump",
    family: "edit",
    label: "Sidechain Pump",
    beats: 4,
    color: "#e0bd3b",
    blurb: "The bar chopped to 16ths and ducked hard on every beat.",
    build: pump,
  },
  {
    id: "strobe",
    family: "edit",
    label: "Strobe Gate",
    beats: 2,
    color: "#d3d13b",
    blurb: "A gate that closes faster and faster — 8ths down to 32nds.",
    build: strobe,
  },
  {
    id: "cutback",
    family: "edit",
    label: "Cut-Back",
    beats: 2,
    color: "#b0d43b",
    blurb: "Advance two 16ths, jump back two, over and over.",
    build: cutback,
  },
  {
    id: "stammer",
    family: "edit",
    label: "Stammer",
    beats: 2,
    color: "#86d44f",
    blurb: "One chop grouped 3-3-2 — the tresillo, as an edit.",
    build: stammer,
  },
  {
    id: "bounce",
    family: "edit",
    label: "Bounce Out",
    beats: 4,
    color: "#5cd472",
    blurb: "A 32nd flurry that slows to nothing — a dropped stick settling.",
    build: bounce,
  },
];
