/** Pocket: ghost notes, shuffle and drunk swing. */
import { makeStep } from "../../render/fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep } from "../../render/fillTypes.ts";
import type { VoiceBand } from "../../core/hit.ts";
import { kit } from "../generatorKit.ts";

/** How late the dragged backbeat sits, seconds. */
const GHOST_DRAG_SEC = 0.014;

/** Shuffled ghosts on every beat, the kick on one and three, a late backbeat on two and four. */
const ghostshuffle: FillGenerator = (ctx) => {
  const { b, L, M, TB } = kit(ctx);
  const steps: FillStep[] = [];
  for (let a = 0; a <= 3; a++) {
    const t = a * b;
    steps.push(makeStep(t, M(1), 0.18));
    steps.push(makeStep(t + (2 * b) / 3, M(2), 0.22));
    steps.push(
      a % 2 === 1
        ? makeStep(t + GHOST_DRAG_SEC, M(0), TB(M(0)))
        : makeStep(t, L(0), 0.9, { voice: "low" }),
    );
  }
  return steps;
};

/** 16ths of the two beats that carry an accent. */
const FUNKY_ACCENTS = [3, 6];

/** A lattice of ghost 16ths with two backbeat accents and open-hat barks on the offbeat 32nds. */
const funky16: FillGenerator = (ctx) => {
  const { b, M, H, TB } = kit(ctx);
  const steps: FillStep[] = [];
  for (let u = 0; u <= 7; u++) {
    const t = (u * b) / 4;
    const s = M(u % 3);
    steps.push(makeStep(t, s, FUNKY_ACCENTS.includes(u) ? TB(s) : 0.16));
    if (u === 2 || u === 5) steps.push(makeStep(t + b / 8, H(u % 2), 0.75, { rate: 0.96 }));
  }
  return steps;
};

/** Beats of the bell pattern. */
const MOZAMBIQUE_BELL = [0, 1.5, 2, 3, 3.5];
/** The tom melody: beat and rate. */
const MOZAMBIQUE_TOMS: [number, number][] = [
  [0.5, 0.82],
  [1, 0.66],
  [2.5, 0.82],
  [3.25, 0.66],
];

/** The bell on top, a tom melody answering underneath, two kicks. */
const mozambique: FillGenerator = (ctx) => {
  const { b, L, M, H } = kit(ctx);
  const steps = MOZAMBIQUE_BELL.map((c) => makeStep(c * b, H(Math.round(2 * c) % 2), 0.8));
  for (const [c, rate] of MOZAMBIQUE_TOMS) {
    steps.push(makeStep(c * b, M(Math.round(4 * c) % 3), 0.85, { rate }));
  }
  steps.push(makeStep(0.5 * b, L(0), 0.9, { voice: "low" }));
  steps.push(makeStep(2 * b, L(1), 0.9, { voice: "low" }));
  return steps;
};

/** How late every fatback stroke sits, seconds. */
const FATBACK_LAG_SEC = 0.022;
/** Lead of the flam's grace note ahead of the backbeat, seconds. */
const FATBACK_FLAM_SEC = 0.018;

/** Sparse, lazy pickups behind the beat into a flammed backbeat. */
const fatback: FillGenerator = (ctx) => {
  const { b, L, M, TB } = kit(ctx);
  const d = FATBACK_LAG_SEC;
  const s = M(0);
  return [
    makeStep(d, L(0), 0.85, { voice: "low" }),
    makeStep(0.5 * b + d, M(1), 0.3, { rate: 0.9 }),
    makeStep(0.75 * b + d, M(2), 0.35, { rate: 0.8 }),
    makeStep(b + d - FATBACK_FLAM_SEC, M(1), 0.35 * TB(s)),
    makeStep(b + d, s, TB(s)),
    makeStep(1.75 * b + d, L(1), 0.8, { voice: "low" }),
  ];
};

/** Beat offsets of the eight snare 8ths, early and late by turns. */
const DRUNK_OFFSETS = [0, 0.04, -0.03, 0.05, 0, 0.06, -0.02, 0.04];

/**
 * Snare 8ths leaning off the grid (ghosts slightly lower, the backbeats on two and four at the
 * backbeat level) over hats on the grid, two kicks.
 */
const drunk: FillGenerator = (ctx) => {
  const { b, L, M, H, TB } = kit(ctx);
  const steps: FillStep[] = [];
  DRUNK_OFFSETS.forEach((offset, c) => {
    const t = (0.5 * c + offset) * b;
    steps.push(
      c % 4 === 2 ? makeStep(t, M(0), TB(M(0))) : makeStep(t, M((c % 3) + 1), 0.24, { rate: 0.94 }),
    );
    steps.push(makeStep(0.5 * c * b, H(c % 2), 0.3));
  });
  steps.push(makeStep(0, L(0), 0.9, { voice: "low" }));
  steps.push(makeStep(2.55 * b, L(1), 0.85, { voice: "low" }));
  return steps;
};

/** The linear 16th lick: voice and whether it is accented. */
const OAKLAND_STROKES: [VoiceBand, boolean][] = [
  ["mid", true],
  ["high", false],
  ["low", false],
  ["mid", false],
  ["high", false],
  ["mid", true],
  ["low", false],
  ["high", false],
];

/** A linear 16th lick in 2-3-3, capped with an open hat and a kick. */
const oakland: FillGenerator = (ctx) => {
  const { b, of, L, H, TB } = kit(ctx);
  const steps = OAKLAND_STROKES.map(([voice, accented], h) => {
    const s = of(voice, h % 3);
    return makeStep((h * b) / 4, s, accented ? TB(s) : 0.45, { voice });
  });
  steps.push(makeStep(1.75 * b, H(1), 0.8, { rate: 0.94 }));
  steps.push(makeStep(1.75 * b, L(0), 0.9, { voice: "low" }));
  return steps;
};

export const pocketFills: FillSpec[] = [
  {
    id: "ghostshuffle",
    family: "pocket",
    label: "Ghost Note Shuffle",
    beats: 4,
    color: "#b06ae0",
    blurb: "Shuffled ghosts under a dragged, fat backbeat.",
    build: ghostshuffle,
  },
  {
    id: "funky16",
    family: "pocket",
    label: "Funky Sixteenths",
    beats: 2,
    color: "#6a8cff",
    blurb: "16th ghost lattice with open-hat barks on the off-beats.",
    build: funky16,
  },
  {
    id: "mozambique",
    family: "pocket",
    label: "Mozambique",
    beats: 4,
    color: "#3be09c",
    blurb: "Bell pattern on top, tom melody answering underneath.",
    build: mozambique,
  },
  {
    id: "fatback",
    family: "pocket",
    label: "Fatback Drag",
    beats: 2,
    color: "#e0b23b",
    blurb: "Sparse and behind the beat — lazy pickups into a flammed two.",
    build: fatback,
  },
  {
    id: "drunk",
    family: "pocket",
    label: "Drunk Swing",
    beats: 4,
    color: "#9c6aff",
    blurb: "16ths leaning early and late by turns — off-grid on purpose.",
    build: drunk,
  },
  {
    id: "oakland",
    family: "pocket",
    label: "Oakland Funk",
    beats: 2,
    color: "#4bc9e0",
    blurb: "Linear 16th lick in 2-3-3, capped with an open hat.",
    build: oakland,
  },
];
