/** Rudiments: sticking patterns where the hands are the fill. */
import { makeStep, upTo } from "../../render/fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep } from "../../render/fillTypes.ts";
import { countFitting, kit } from "../generatorKit.ts";

/** RRLL in 32nds and a release stroke on the 8th, twice. */
const fivestroke: FillGenerator = (ctx) => {
  const { b, M } = kit(ctx);
  const hands = [0, 0, 1, 1];
  const steps: FillStep[] = [];
  for (let o = 0; o <= 1; o++) {
    const a = o * b;
    hands.forEach((hand, c) =>
      steps.push(makeStep(a + (c * b) / 8, M(hand), 0.32, { rate: hand === 1 ? 1.04 : 1 })),
    );
    steps.push(makeStep(a + b / 2, M(o), 1));
  }
  return steps;
};

/** Accent, two doubles, accent: one sextuplet group per beat. */
const sixstroke: FillGenerator = (ctx) => {
  const { b, M } = kit(ctx);
  const hands = [0, 1, 1, 0, 0, 1];
  const steps: FillStep[] = [];
  for (let o = 0; o <= 1; o++) {
    hands.forEach((hand, u) =>
      steps.push(
        makeStep(o * b + (u * b) / 6, M(hand), u === 0 || u === 5 ? 1 : 0.3, {
          rate: hand === 1 ? 1.05 : 1,
        }),
      ),
    );
  }
  return steps;
};

/** Two crushed grace notes, 28 and 14 ms ahead of every 8th, building. */
const ruff: FillGenerator = (ctx) => {
  const { b, M } = kit(ctx);
  const steps: FillStep[] = [];
  for (let n = 0; n <= 3; n++) {
    const t = (n * b) / 2;
    const a = 0.55 + (0.45 * n) / 3;
    steps.push(makeStep(Math.max(0, t - 0.028), M(n + 1), 0.22 * a, { rate: 1.08 }));
    steps.push(makeStep(Math.max(0, t - 0.014), M(n + 2), 0.28 * a, { rate: 1.06 }));
    steps.push(makeStep(t, M(n), a));
  }
  return steps;
};

/** A flam on every 8th with a tap a 16th later, alternating hands over the whole bar. */
const flamtap: FillGenerator = (ctx) => {
  const { b, M } = kit(ctx);
  const steps: FillStep[] = [];
  for (let n = 0; n <= 7; n++) {
    const t = (n * b) / 2;
    const h = n % 2;
    const u = 0.5 + (0.5 * n) / 7;
    steps.push(makeStep(Math.max(0, t - 0.019), M(h + 1), 0.36 * u, { rate: 1.06 }));
    steps.push(makeStep(t, M(h), u));
    steps.push(makeStep(t + b / 4, M(h), 0.4 * u));
  }
  return steps;
};

/** RLLR LRRL in 16ths, accents on the outer strokes of each group. */
const invdiddle: FillGenerator = (ctx) => {
  const { b, M } = kit(ctx);
  const hands = [0, 1, 1, 0, 1, 0, 0, 1];
  const accents = [0, 3, 4, 7];
  return hands.map((hand, i) =>
    makeStep((i * b) / 4, M(hand), accents.includes(i) ? 0.95 : 0.42, {
      rate: hand === 1 ? 1.05 : 1,
    }),
  );
};

/** Double strokes on every 32nd swelling quadratically, a full stroke a 32nd before the line. */
const buzz: FillGenerator = (ctx) => {
  const { b, S, M } = kit(ctx);
  const o = b / 8;
  const count = countFitting(S, o);
  const steps: FillStep[] = [];
  for (let u = 0; u < count; u++) {
    const c = u / Math.max(1, count - 1);
    const h = 0.1 + 0.5 * c * c;
    const s = upTo(M(u % 3), 1.6 * o);
    steps.push(makeStep(u * o, s, h, { rate: 1 + 0.03 * (u % 2) }));
    steps.push(makeStep(u * o + 0.42 * o, s, 0.55 * h, { rate: 1.07 }));
  }
  steps.push(makeStep(S - o, M(0), 1));
  return steps;
};

export const rudimentFills: FillSpec[] = [
  {
    id: "fivestroke",
    family: "rudiment",
    label: "Five-Stroke Roll",
    beats: 2,
    color: "#d94f3b",
    blurb: "Two doubles and a release stroke — RRLLR, twice.",
    build: fivestroke,
  },
  {
    id: "sixstroke",
    family: "rudiment",
    label: "Six-Stroke Roll",
    beats: 2,
    color: "#e0663b",
    blurb: "Accent, two doubles, accent — sextuplets, one per beat.",
    build: sixstroke,
  },
  {
    id: "ruff",
    family: "rudiment",
    label: "Drag Ruff",
    beats: 2,
    color: "#e07d3b",
    blurb: "Two crushed grace notes ahead of every stroke.",
    build: ruff,
  },
  {
    id: "flamtap",
    family: "rudiment",
    label: "Flam Tap",
    beats: 4,
    color: "#e0943b",
    blurb: "Flam, then tap, alternating hands the whole bar.",
    build: flamtap,
  },
  {
    id: "invdiddle",
    family: "rudiment",
    label: "Inverted Diddle",
    beats: 2,
    color: "#e0ab3b",
    blurb: "RLLR LRRL — the double lands in the middle, not the front.",
    build: invdiddle,
  },
  {
    id: "buzz",
    family: "rudiment",
    label: "Buzz Roll",
    beats: 4,
    color: "#e0c23b",
    blurb: "Pressed multi-bounce, swelling across the whole bar.",
    build: buzz,
  },
];
