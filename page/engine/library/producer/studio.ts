/** Studio: moves done to the bar, not played on it. */
import { lasting, loudest, makeStep, upTo } from "../../render/fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep } from "../../render/fillTypes.ts";
import { isBefore, kit } from "../generatorKit.ts";

/** The bar from the fill's start, its rate gliding from 1 to a halt over 1.5 spans. */
const tapestop: FillGenerator = (ctx) => {
  const { S, raw } = kit(ctx);
  return [makeStep(0, raw(0, 1.5 * S), 1, { rate: 1, rateEnd: 0.05, voice: "mid", vel: 100 })];
};

/** The bar itself, let through on every other 32nd. */
const gated: FillGenerator = (ctx) => {
  const { b, S, raw } = kit(ctx);
  const e = b / 8;
  const steps: FillStep[] = [];
  for (let o = 0; isBefore(o * e, S); o++) {
    if (o % 2 === 0) steps.push(makeStep(o * e, raw(o * e, 0.95 * e), 1));
  }
  return steps;
};

/** 32nd positions of the accelerating retrigger gate. */
const STUTTER_POSITIONS = [0, 4, 8, 10, 12, 13, 14, 15];

/** The loudest hit, at most a 16th long, retriggered faster and a little higher at the end. */
const stutter: FillGenerator = (ctx) => {
  const { b } = kit(ctx);
  const s = upTo(loudest(ctx.slices), b / 4);
  return STUTTER_POSITIONS.map((position, a) =>
    makeStep((position * b) / 8, s, a % 2 === 1 ? 0.68 : 1, { rate: a >= 5 ? 1.12 : 1 }),
  );
};

/** Beat offsets of the reversed hats. */
const REVERSE_OFFSETS = [0, 0.5, 1, 1.5];

/** Reversed hats on the 8ths, louder and lower towards the downbeat. */
const reverse: FillGenerator = (ctx) => {
  const { b, H } = kit(ctx);
  return REVERSE_OFFSETS.map((offset, n) =>
    makeStep(offset * b, H(n), 0.45 + (0.55 * n) / 3, { reverse: true, rate: 1 - 0.06 * n }),
  );
};

/** The loudest slice stretched over 1.2 spans, gliding from an octave down to an octave up. */
const riser: FillGenerator = (ctx) => {
  const { S } = kit(ctx);
  const s = loudest(ctx.slices);
  return [
    makeStep(0, lasting(s, 1.2 * S), 0.9, { rate: 0.5, rateEnd: 2, voice: s.voice, vel: 110 }),
  ];
};

/**
 * The bar's last beat looped four times, halving the loop each pass: one beat, two halves,
 * four quarters, eight eighths of a beat.
 */
const repeat: FillGenerator = (ctx) => {
  const { b } = kit(ctx);
  const last = ctx.slices[ctx.slices.length - 1];
  if (!last) return [];
  const run = ctx.slices.filter((slice) => !isBefore(slice.start, last.start - b));
  const n = run[0].start;
  const steps: FillStep[] = [];
  for (let a = 0; a <= 3; a++) {
    const u = 2 ** a;
    const c = b / u;
    const inLoop = run.filter((slice) => isBefore(slice.start - n, c));
    const chop = inLoop.length > 0 ? inLoop : [run[0]];
    for (let p = 0; p < u; p++) {
      for (const g of chop) {
        steps.push(makeStep(a * b + p * c + (g.start - n), upTo(g, c), a === 0 ? 0.9 : 0.55));
      }
    }
  }
  return steps;
};

export const studioFills: FillSpec[] = [
  {
    id: "tapestop",
    family: "studio",
    label: "Tape Stop",
    beats: 2,
    color: "#3ba0e0",
    blurb: "The bar slows to a dead halt on the spot.",
    build: tapestop,
  },
  {
    id: "gated",
    family: "studio",
    label: "Gated Chop",
    beats: 2,
    color: "#5b7fe0",
    blurb: "The groove itself, gated on and off in 32nds.",
    build: gated,
  },
  {
    id: "stutter",
    family: "studio",
    label: "Stutter Edit",
    beats: 2,
    color: "#8b6fe0",
    blurb: "One hit, retriggered on an accelerating gate.",
    build: stutter,
  },
  {
    id: "reverse",
    family: "studio",
    label: "Reverse Sweep",
    beats: 2,
    color: "#b06fe0",
    blurb: "Backwards hits that suck the phrase into the downbeat.",
    build: reverse,
  },
  {
    id: "riser",
    family: "studio",
    label: "Pitch Riser",
    beats: 2,
    color: "#d06fd0",
    blurb: "One slice climbing a full octave into the one.",
    build: riser,
  },
  {
    id: "repeat",
    family: "studio",
    label: "Beat Repeat",
    beats: 4,
    color: "#e03b7a",
    blurb: "Last beat, looped four times, chopped finer each pass.",
    build: repeat,
  },
];
