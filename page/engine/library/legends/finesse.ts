/** Finesse: swing, setups and bombs — the session greats. */
import { makeStep } from "../../render/fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep } from "../../render/fillTypes.ts";
import { kit } from "../generatorKit.ts";

/** Rates of the swirl's strokes by stroke number modulo 6: circling the toms. */
const SWIRL_RATES = [1, 0.85, 0.72, 0.8, 0.92, 0.68];

/** Triplets around the toms swelling in waves, hats on each beat, a low backbeat to end. */
const swirl: FillGenerator = (ctx) => {
  const { b, M, H, TB } = kit(ctx);
  const steps: FillStep[] = [];
  for (let c = 0; c <= 11; c++) {
    const t = (c * b) / 3;
    const w = 0.25 * Math.sin((2 * Math.PI * c) / 12);
    steps.push(
      makeStep(t, M(c % 3), 0.5 + Math.max(0, w) + (0.15 * c) / 11, { rate: SWIRL_RATES[c % 6] }),
    );
    if (c % 3 === 0) steps.push(makeStep(t, H(c % 2), 0.35));
  }
  steps.push(makeStep(3.67 * b, M(0), TB(M(0)), { rate: 0.75 }));
  return steps;
};

/** A press-roll crescendo in 32nds with kick punctuation, then the ensemble hit. */
const bigband: FillGenerator = (ctx) => {
  const { b, L, M, H, TB } = kit(ctx);
  const steps: FillStep[] = [];
  for (let c = 0; c <= 11; c++) {
    steps.push(makeStep((c * b) / 8, M(c % 2), 0.12 + (0.5 * c) / 11, { rate: 1.04 }));
  }
  steps.push(makeStep(0.5 * b, L(0), 0.9, { voice: "low" }));
  steps.push(makeStep(b, L(1), 0.95, { voice: "low" }));
  steps.push(makeStep(1.5 * b, M(0), TB(M(0))));
  steps.push(makeStep(1.5 * b, L(0), 1, { voice: "low" }));
  steps.push(makeStep(1.5 * b, H(0), 0.8, { rate: 0.9 }));
  return steps;
};

/**
 * Ride 8ths with kick and snare bombs between; the bomb at 2.75 beats plays M[1] at the level of
 * M[0], so a quieter M[1] stays below the backbeat.
 */
const bombs: FillGenerator = (ctx) => {
  const { b, L, M, H, TB } = kit(ctx);
  const steps: FillStep[] = [];
  for (let c = 0; c <= 7; c++) steps.push(makeStep((c * b) / 2, H(c % 2), 0.45));
  const s = M(0);
  steps.push(makeStep(0.75 * b, L(0), 0.95, { voice: "low" }));
  steps.push(makeStep(1.25 * b, s, 0.8 * TB(s)));
  steps.push(makeStep(2.25 * b, L(1), 0.95, { voice: "low" }));
  steps.push(makeStep(2.75 * b, M(1), 0.7 * TB(s), { rate: 0.82 }));
  steps.push(makeStep(3.5 * b, s, TB(s)));
  steps.push(makeStep(3.5 * b, L(0), 1, { voice: "low" }));
  return steps;
};

/** RLL sextuplet bursts on the 8ths down the toms, kicks under the off-8ths. */
const sextuplet: FillGenerator = (ctx) => {
  const { b, L, M, TB } = kit(ctx);
  const steps: FillStep[] = [];
  for (let u = 0; u <= 3; u++) {
    const t = (u * b) / 2;
    const r = 1 - 0.08 * u;
    for (let d = 0; d <= 2; d++) {
      steps.push(
        makeStep(t + (d * b) / 6, M((u + d) % 3), d === 0 ? 0.85 : 0.4, {
          rate: d === 0 ? r : 0.92 * r,
        }),
      );
    }
    if (u % 2 === 1) steps.push(makeStep(t, L(1), 0.9, { voice: "low" }));
  }
  steps.push(makeStep(1.83 * b, M(0), TB(M(0)), { rate: 0.7 }));
  return steps;
};

/** A syncopated snare pickup under straight, bright 8ths, the kick on the one. */
const motown: FillGenerator = (ctx) => {
  const { b, L, M, H, TB } = kit(ctx);
  const steps: FillStep[] = [];
  for (let c = 0; c <= 3; c++) steps.push(makeStep((c * b) / 2, H(c % 2), 0.4, { rate: 1.06 }));
  const s = M(0);
  steps.push(makeStep(0.5 * b, M(1), 0.55));
  steps.push(makeStep(0.75 * b, M(2), 0.6));
  steps.push(makeStep(b, s, TB(s)));
  steps.push(makeStep(1.5 * b, M(1), 0.65));
  steps.push(makeStep(1.75 * b, s, 0.9 * TB(s)));
  steps.push(makeStep(0, L(0), 0.9, { voice: "low" }));
  return steps;
};

/** Triplet ghosts on every beat (none after three), one huge backbeat on three, sparse kicks. */
const halftimeShuffle: FillGenerator = (ctx) => {
  const { b, L, M, H, TB } = kit(ctx);
  const steps: FillStep[] = [];
  for (let c = 0; c <= 3; c++) {
    const t = c * b;
    steps.push(makeStep(t, H(c % 2), 0.35));
    steps.push(makeStep(t + (2 * b) / 3, M(2), 0.18));
    if (c !== 2) steps.push(makeStep(t + b / 3, M(1), 0.15));
  }
  steps.push(makeStep(2 * b, M(0), TB(M(0))));
  steps.push(makeStep(0, L(0), 0.9, { voice: "low" }));
  steps.push(makeStep(2.67 * b, L(1), 0.7, { voice: "low" }));
  steps.push(makeStep(3.67 * b, L(0), 0.8, { voice: "low" }));
  return steps;
};

export const finesseFills: FillSpec[] = [
  {
    id: "swirl",
    family: "finesse",
    label: "Triplet Swirl",
    beats: 4,
    color: "#5fd0b0",
    blurb: "Rolling triplets circling the kit — waves, not a line.",
    build: swirl,
  },
  {
    id: "bigband",
    family: "finesse",
    label: "Big Band Setup",
    beats: 2,
    color: "#e0c04b",
    blurb: "Press-roll crescendo, kick punctuation, ensemble hit.",
    build: bigband,
  },
  {
    id: "bombs",
    family: "finesse",
    label: "Ride & Bombs",
    beats: 4,
    color: "#e06a9c",
    blurb: "Steady ride 8ths with kick and snare bombs dropped between.",
    build: bombs,
  },
  {
    id: "sextuplet",
    family: "finesse",
    label: "Sextuplet Spill",
    beats: 2,
    color: "#8cc94b",
    blurb: "RLL bursts in sixes — fast hands spilling over the toms.",
    build: sextuplet,
  },
  {
    id: "motown",
    family: "finesse",
    label: "Motown Pickup",
    beats: 2,
    color: "#d8875a",
    blurb: "Syncopated snare pickup under straight, bright 8ths.",
    build: motown,
  },
  {
    id: "halftimeshuffle",
    family: "finesse",
    label: "Halftime Shuffle",
    beats: 4,
    color: "#7ab0ff",
    blurb: "Triplet ghosts everywhere, one huge backbeat on three.",
    build: halftimeShuffle,
  },
];
