/** Edit: gates, rushes and automation moves. */
import { lasting, makeStep } from "../../fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep } from "../../fillTypes.ts";
import { countFitting, isBefore, kit } from "../generatorKit.ts";

/** Longest snare in the rush, seconds. */
const RUSH_MAX_SEC = 0.2;

/** Snares from 8ths closing in (each gap 0.86 of the last) down to 24ths, rising into the drop. */
const snarerush: FillGenerator = (ctx) => {
  const { b, S, M } = kit(ctx);
  const steps: FillStep[] = [];
  let t = 0;
  let a = b / 2;
  for (let u = 0; isBefore(t, S) && u < 48; u++) {
    steps.push(
      makeStep(
        t,
        lasting(M(u % 3), Math.min(RUSH_MAX_SEC, 1.3 * a)),
        Math.min(1, 0.35 + (0.65 * t) / S),
        {
          voice: "mid",
          rate: 1 + (0.1 * t) / S,
        },
      ),
    );
    t += a;
    a = Math.max(b / 24, 0.86 * a);
  }
  return steps;
};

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

/** Longest snare of the bounce, seconds. */
const BOUNCE_MAX_SEC = 0.25;

/** Snares from a 24th apart, each gap 1.28 times the last, fading and settling in pitch. */
const bounce: FillGenerator = (ctx) => {
  const { b, S, M } = kit(ctx);
  const steps: FillStep[] = [];
  let t = 0;
  let a = b / 24;
  for (let u = 0; isBefore(t, S) && u < 40; u++) {
    steps.push(
      makeStep(
        t,
        lasting(M(u % 3), Math.min(BOUNCE_MAX_SEC, 1.4 * a)),
        Math.max(0.18, 1 - (0.9 * t) / S),
        {
          voice: "mid",
          rate: 1 + 0.12 * (1 - t / S),
        },
      ),
    );
    t += a;
    a *= 1.28;
  }
  return steps;
};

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
