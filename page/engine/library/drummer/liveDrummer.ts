/** Live Drummer: the same hands dug in — louder, denser, layered. */
import { makeStep } from "../../render/fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep } from "../../render/fillTypes.ts";
import { accentedSixteenths, ghostStep, kit } from "../generatorKit.ts";

/** The 16ths of the bar that carry an accent: every third, then the last four into the one. */
const POLY_ACCENTS = [0, 3, 6, 9, 12, 13, 14, 15];

/** Accents every three 16ths at backbeat weight with grace notes, ghosts in between. */
const polyrhythm: FillGenerator = (ctx) => {
  const k = kit(ctx);
  return accentedSixteenths(k, POLY_ACCENTS, true, (t, p) =>
    ghostStep(k, t, p, 0.14 + (0.1 * p) / 15),
  );
};

/** Doubled triplet tom strokes falling a fifth in pitch. */
const bigtoms: FillGenerator = (ctx) => {
  const { b, M } = kit(ctx);
  const steps: FillStep[] = [];
  for (let n = 0; n <= 5; n++) {
    const rate = 1 - (0.42 * n) / 5;
    const t = (n * b) / 3;
    steps.push(makeStep(t, M(n % 3), 0.95, { rate }));
    steps.push(makeStep(t + b / 12, M((n + 1) % 3), 0.78, { rate }));
  }
  return steps;
};

/** Positions in 32nds of the accelerating strokes after the opening hit. */
const CRASH_POSITIONS = [0, 4, 8, 10, 12, 13, 14];

/** A hard opening stroke, strokes closing in, a low hat crash a 16th before the bar line. */
const crash: FillGenerator = (ctx) => {
  const { b, S, M, H } = kit(ctx);
  const steps = CRASH_POSITIONS.map((position, c) =>
    makeStep((position * b) / 8, M(c), c === 0 ? 1 : 0.45 + (0.45 * (c - 1)) / 5, {
      voice: "mid",
      rate: c === 0 ? 0.94 : 1,
    }),
  );
  steps.push(makeStep(S - b / 4, H(0), 1, { rate: 0.82, voice: "high" }));
  return steps;
};

/** Triplets down the snare pool, the kick under every one. */
const bash: FillGenerator = (ctx) => {
  const { b, M, L } = kit(ctx);
  const steps: FillStep[] = [];
  for (let o = 0; o <= 5; o++) {
    const t = (o * b) / 3;
    steps.push(makeStep(t, M(o), 0.95));
    steps.push(makeStep(t, L(0), 0.7));
  }
  return steps;
};

/** A flammed snare on every beat, the kick on every offbeat 16th. */
const teenspirit: FillGenerator = (ctx) => {
  const { b, M, L } = kit(ctx);
  const steps: FillStep[] = [];
  for (let a = 0; a <= 3; a++) {
    const t = a * b;
    steps.push(makeStep(Math.max(0, t - 0.02), M(a + 1), 0.5, { rate: 1.05, voice: "mid" }));
    steps.push(makeStep(t, M(a), 1, { voice: "mid" }));
  }
  for (let a = 1; a <= 15; a += 2) steps.push(makeStep((a * b) / 4, L(0), 0.78, { voice: "low" }));
  return steps;
};

/** Sextuplets, an accent on every third, no let-up. */
const rally: FillGenerator = (ctx) => {
  const { b, M } = kit(ctx);
  return Array.from({ length: 12 }, (_, n) => {
    const lead = n % 3 === 0;
    return makeStep((n * b) / 6, M(n % 3), lead ? 1 : 0.75, { rate: lead ? 1.06 : 1 });
  });
};

export const liveDrummerFills: FillSpec[] = [
  {
    id: "polyrhythm",
    family: "live-drummer",
    label: "Polyrhythm",
    beats: 4,
    color: "#ff5c3b",
    blurb: "3-against-4 accents at backbeat weight, resolving into the one.",
    build: polyrhythm,
  },
  {
    id: "bigtoms",
    family: "live-drummer",
    label: "Big Toms",
    beats: 2,
    color: "#ff7a3b",
    blurb: "Doubled tom hits falling a full fifth.",
    build: bigtoms,
  },
  {
    id: "crash",
    family: "live-drummer",
    label: "Crash Landing",
    beats: 2,
    color: "#ff9a3b",
    blurb: "Hits hard on the one, accelerates, lands harder.",
    build: crash,
  },
  {
    id: "bash",
    family: "live-drummer",
    label: "Bash Triplets",
    beats: 2,
    color: "#ffb83b",
    blurb: "Triplets with the kick doubling every single one.",
    build: bash,
  },
  {
    id: "teenspirit",
    family: "live-drummer",
    label: "Smells Like…",
    beats: 4,
    color: "#d8d23b",
    blurb: "Flammed snare on all four, kick on every offbeat 16th.",
    build: teenspirit,
  },
  {
    id: "rally",
    family: "live-drummer",
    label: "Rimshot Rally",
    beats: 2,
    color: "#a8d83b",
    blurb: "Hard alternating accents, no let-up.",
    build: rally,
  },
];
