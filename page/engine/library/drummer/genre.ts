/** Genre: fills that carry an accent. */
import { makeStep } from "../../render/fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep } from "../../render/fillTypes.ts";
import type { VoiceBand } from "../../core/hit.ts";
import { kit } from "../generatorKit.ts";

/** Two hat 8ths, then a beat of 32nd-note triplets rising in level and pitch. */
const trap: FillGenerator = (ctx) => {
  const { b, H } = kit(ctx);
  const steps = [makeStep(0, H(0), 0.9), makeStep(b / 2, H(1), 0.8)];
  for (let n = 0; n <= 11; n++) {
    steps.push(
      makeStep(b + (n * b) / 12, H(n % 3), 0.5 + (0.5 * n) / 11, { rate: 1 + (0.14 * n) / 11 }),
    );
  }
  return steps;
};

/** The 32nd positions and voices of the linear burst; the holes are the missing positions. */
const GOSPEL_STROKES: [number, VoiceBand][] = [
  [0, "mid"],
  [1, "mid"],
  [2, "low"],
  [3, "high"],
  [5, "mid"],
  [6, "low"],
  [7, "mid"],
  [9, "high"],
  [10, "mid"],
  [11, "low"],
  [12, "mid"],
  [13, "mid"],
];

const gospel: FillGenerator = (ctx) => {
  const { b, of } = kit(ctx);
  return GOSPEL_STROKES.map(([position, voice], o) =>
    makeStep((position * b) / 8, of(voice, o % 2), o % 4 === 0 ? 1 : 0.6),
  );
};

/** Every brush stroke sits this far behind the beat, seconds. */
const BRUSH_LAG_SEC = 0.012;

/** Swung triplet feel, soft and behind the beat. */
const brush: FillGenerator = (ctx) => {
  const { b, M, H } = kit(ctx);
  const n = BRUSH_LAG_SEC;
  const steps: FillStep[] = [];
  for (let a = 0; a <= 1; a++) {
    steps.push(makeStep(a * b + n, M(0), 0.5));
    steps.push(makeStep(a * b + (2 * b) / 3 + n, H(a), 0.32));
  }
  steps.push(makeStep(1.5 * b + n, M(1), 0.62));
  return steps;
};

/** Flat 16ths on the snare, the kick on every beat. */
const punk: FillGenerator = (ctx) => {
  const { b, M, L } = kit(ctx);
  const steps: FillStep[] = [];
  for (let o = 0; o <= 7; o++) steps.push(makeStep((o * b) / 4, M(o % 2), o % 2 === 1 ? 0.85 : 1));
  for (let o = 0; o <= 1; o++) steps.push(makeStep(o * b, L(0), 0.9));
  return steps;
};

/** A breakbeat chop with kick and snare pulled off the grid. */
const amen: FillGenerator = (ctx) => {
  const { b, L, M, H } = kit(ctx);
  return [
    makeStep(0, L(0), 1),
    makeStep(0.25 * b, H(0), 0.35),
    makeStep(0.5 * b, M(0), 1),
    makeStep(0.75 * b, L(1), 0.8),
    makeStep(1.125 * b, M(1), 0.55),
    makeStep(1.375 * b, M(0), 0.9),
    makeStep(1.75 * b, H(1), 0.4),
  ];
};

/** 16th positions of the cascara figure. */
const CASCARA_POSITIONS = [0, 2, 3, 5, 6, 7];

const cascara: FillGenerator = (ctx) => {
  const { b, H, M } = kit(ctx);
  const steps = CASCARA_POSITIONS.map((position, u) =>
    makeStep((position * b) / 4, H(u), position % 4 === 0 ? 1 : 0.62),
  );
  steps.push(makeStep(b, M(0), 0.55));
  return steps;
};

export const genreFills: FillSpec[] = [
  {
    id: "trap",
    family: "genre",
    label: "Trap Roll",
    beats: 2,
    color: "#3bd0e0",
    blurb: "Hat roll — 8ths tightening into 32nd triplets.",
    build: trap,
  },
  {
    id: "gospel",
    family: "genre",
    label: "Gospel Chop",
    beats: 2,
    color: "#3be0a0",
    blurb: "Fast linear burst — slippery, with holes.",
    build: gospel,
  },
  {
    id: "brush",
    family: "genre",
    label: "Jazz Brush",
    beats: 2,
    color: "#8bd83b",
    blurb: "Swung triplet feel, soft and behind the beat.",
    build: brush,
  },
  {
    id: "punk",
    family: "genre",
    label: "Punk Drive",
    beats: 2,
    color: "#e0d03b",
    blurb: "16ths on the snare, kick on every beat, no dynamics.",
    build: punk,
  },
  {
    id: "amen",
    family: "genre",
    label: "Amen Edit",
    beats: 2,
    color: "#e0a03b",
    blurb: "Breakbeat chop — kick and snare pulled off the grid.",
    build: amen,
  },
  {
    id: "cascara",
    family: "genre",
    label: "Cascara",
    beats: 2,
    color: "#e0763b",
    blurb: "Latin syncopation on the bright voice.",
    build: cascara,
  },
];
