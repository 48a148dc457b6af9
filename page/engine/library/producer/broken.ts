/** Broken: glitch, buffer and tape damage. */
import { loudest, makeStep, upTo } from "../../render/fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep } from "../../render/fillTypes.ts";
import { isBefore, kit } from "../generatorKit.ts";

/** The fill's first 32nd of the bar, repeated on every 32nd to the bar line. */
const freeze: FillGenerator = (ctx) => {
  const { b, S, raw } = kit(ctx);
  const s = raw(0, b / 8);
  const steps: FillStep[] = [];
  for (let a = 0; isBefore((a * b) / 8, S); a++)
    steps.push(makeStep((a * b) / 8, s, a === 0 ? 1 : 0.85));
  return steps;
};

/** The loudest slice retriggered 1, 2, 4, 8 times per 8th, each stroke louder and higher. */
const ratchet: FillGenerator = (ctx) => {
  const { b } = kit(ctx);
  const s = loudest(ctx.slices);
  const steps: FillStep[] = [];
  let t = 0;
  let k = 0;
  for (const division of [1, 2, 4, 8]) {
    const u = b / 2 / division;
    for (let c = 0; c < division; c++) {
      steps.push(makeStep(t + c * u, upTo(s, u), 0.7 + (0.3 * k) / 14, { rate: 1 + 0.06 * k }));
      k += 1;
    }
    t += b / 2;
  }
  return steps;
};

/** Up to eight of the bar's slices on the 16ths, dealt in steps of three (3n mod N). */
const scatter: FillGenerator = (ctx) => {
  const { b } = kit(ctx);
  const slices = ctx.slices;
  const count = Math.min(8, slices.length);
  return Array.from({ length: count }, (_, n) =>
    makeStep((n * b) / 4, slices[(3 * n) % slices.length], n % 2 === 1 ? 0.7 : 0.95),
  );
};

/** The fill's stretch of the bar played backwards, speeding up from 0.7 to 2.6. */
const rewind: FillGenerator = (ctx) => {
  const { S, raw } = kit(ctx);
  return [
    makeStep(0, raw(0, S), 0.95, {
      rate: 0.7,
      rateEnd: 2.6,
      reverse: true,
      voice: "mid",
      vel: 110,
    }),
  ];
};

/** The fill's stretch of the bar at half speed: an octave down, cut at the bar line. */
const drag: FillGenerator = (ctx) => {
  const { S, raw } = kit(ctx);
  return [makeStep(0, raw(0, S), 1, { rate: 0.5, voice: "mid", vel: 100 })];
};

/** Shortest loop length played, seconds: below it the loop has collapsed. */
const MICRO_MIN_LOOP_SEC = 0.008;

/** The fill's first half-beat looped twice, then its first half twice, and so on. */
const micro: FillGenerator = (ctx) => {
  const { b, S, raw } = kit(ctx);
  const steps: FillStep[] = [];
  let t = 0;
  let d = b / 2;
  while (isBefore(t, S) && d > MICRO_MIN_LOOP_SEC) {
    const s = raw(0, d);
    for (let pass = 0; pass < 2 && isBefore(t, S); pass++) {
      steps.push(makeStep(t, s, 0.9));
      t += d;
    }
    d /= 2;
  }
  return steps;
};

export const brokenFills: FillSpec[] = [
  {
    id: "freeze",
    family: "broken",
    label: "Buffer Freeze",
    beats: 2,
    color: "#8b6fe0",
    blurb: "One instant, held and repeated to the bar line.",
    build: freeze,
  },
  {
    id: "ratchet",
    family: "broken",
    label: "Ratchet Ladder",
    beats: 2,
    color: "#b06fe0",
    blurb: "Retriggers doubling in speed, climbing in pitch.",
    build: ratchet,
  },
  {
    id: "scatter",
    family: "broken",
    label: "Scatter",
    beats: 2,
    color: "#d06fd0",
    blurb: "The bar's own hits, dealt back in the wrong order.",
    build: scatter,
  },
  {
    id: "rewind",
    family: "broken",
    label: "Rewind",
    beats: 2,
    color: "#e05b9a",
    blurb: "The bar sucked backwards, speeding up as it goes.",
    build: rewind,
  },
  {
    id: "drag",
    family: "broken",
    label: "Half-Speed Drag",
    beats: 2,
    color: "#e03b7a",
    blurb: "The bar at half speed — an octave down, twice as long.",
    build: drag,
  },
  {
    id: "micro",
    family: "broken",
    label: "Micro-Loop",
    beats: 2,
    color: "#ff5c8a",
    blurb: "A loop collapsing on itself, halving every pass.",
    build: micro,
  },
];
