/** Space: arrangement moves — holes, drops, displacement. */
import { makeStep } from "../../render/fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep, Slice } from "../../render/fillTypes.ts";
import { isBefore, kit } from "../generatorKit.ts";

/** The bar stops at the fill's start; one snare answers half a beat before the line. */
const dropout: FillGenerator = (ctx) => {
  const { b, S, M } = kit(ctx);
  return [makeStep(S - b / 2, M(0), 1)];
};

/** Offsets in beats of the four notes of a burst. */
const HERTA_OFFSETS = [0, 0.125, 0.25, 0.5];

/** A four-note burst on each of the two beats. */
const herta: FillGenerator = (ctx) => {
  const { b, M } = kit(ctx);
  const steps: FillStep[] = [];
  for (let n = 0; n <= 1; n++) {
    HERTA_OFFSETS.forEach((offset, a) =>
      steps.push(makeStep(n * b + offset * b, M(a), a === 0 ? 1 : 0.52)),
    );
  }
  return steps;
};

/** Kick and ghost notes on the last beat, the loud snare on its last 16th. */
const ghost: FillGenerator = (ctx) => {
  const { b, L, M } = kit(ctx);
  return [
    makeStep(0, L(0), 0.85),
    makeStep(b / 4, M(1), 0.26),
    makeStep(b / 2, M(2), 0.34),
    makeStep((3 * b) / 4, M(0), 1),
  ];
};

/**
 * The slices that start at or after the fill's start; when fewer than `least` do, the last
 * `fallback` slices of the bar (all of them when it has fewer).
 */
function tailSlices(
  slices: readonly Slice[],
  fillStart: number,
  least: number,
  fallback: number,
): readonly Slice[] {
  const inFill = slices.filter((slice) => !isBefore(slice.start, fillStart));
  return inFill.length >= least ? inFill : slices.slice(-fallback);
}

/** The bar's own last beat, replayed with its spacing a 16th late. */
const push: FillGenerator = (ctx) => {
  const { b } = kit(ctx);
  const run = tailSlices(ctx.slices, ctx.fillStart, 2, 4);
  if (run.length === 0) return [];
  const o = run[0].start;
  return run.map((s) => makeStep(s.start - o + b / 4, s, 0.95));
};

/** The bar's last beats at double the timing (not the rate), played twice. */
const doubletime: FillGenerator = (ctx) => {
  const { S } = kit(ctx);
  const run = tailSlices(ctx.slices, ctx.fillStart, 3, 6);
  if (run.length === 0) return [];
  const o = run[0].start;
  const steps: FillStep[] = [];
  for (let u = 0; u <= 1; u++) {
    for (const s of run) steps.push(makeStep((u * S) / 2 + (s.start - o) / 2, s, 0.7));
  }
  return steps;
};

/** The bar halved: kick, a late kick, the backbeat on three, hats on the beats. */
const halftime: FillGenerator = (ctx) => {
  const { b, L, M, H } = kit(ctx);
  const steps = [
    makeStep(0, L(0), 1),
    makeStep(1.5 * b, L(1), 0.7),
    makeStep(2 * b, M(0), 1),
    makeStep(3.5 * b, L(0), 0.6),
  ];
  for (let a = 0; a <= 3; a++) steps.push(makeStep(a * b, H(a), 0.3));
  return steps;
};

export const spaceFills: FillSpec[] = [
  {
    id: "dropout",
    family: "space",
    label: "Drop-Out",
    beats: 2,
    color: "#6fb23b",
    blurb: "Everything stops. One hit answers.",
    build: dropout,
  },
  {
    id: "herta",
    family: "space",
    label: "Herta Burst",
    beats: 2,
    color: "#a8cc3b",
    blurb: "Four-note bursts with air between them.",
    build: herta,
  },
  {
    id: "ghost",
    family: "space",
    label: "Ghost Shuffle",
    beats: 1,
    color: "#3bb26f",
    blurb: "Stays out of the way — ghost notes on the last beat only.",
    build: ghost,
  },
  {
    id: "push",
    family: "space",
    label: "Push",
    beats: 1,
    color: "#3bc9a0",
    blurb: "The groove's own last beat, shoved a 16th late.",
    build: push,
  },
  {
    id: "doubletime",
    family: "space",
    label: "Double-Time",
    beats: 2,
    color: "#3be0c1",
    blurb: "The last beats replayed at double speed, twice.",
    build: doubletime,
  },
  {
    id: "halftime",
    family: "space",
    label: "Half-Time Drop",
    beats: 4,
    color: "#3bd0e0",
    blurb: "Whole bar halves — backbeat lands on 3, everything opens up.",
    build: halftime,
  },
];
