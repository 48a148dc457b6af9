/** Studio Drummer: controlled rudiments placed on the grid. */
import { makeStep } from "../../render/fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep } from "../../render/fillTypes.ts";
import type { VoiceBand } from "../../core/hit.ts";
import { accentSteps, ghostStep, kit } from "../generatorKit.ts";

/** Eight 16ths rotating kick, snare, hat; accents on the first and fifth. */
const linear: FillGenerator = (ctx) => {
  const { b, of } = kit(ctx);
  const voices: VoiceBand[] = ["low", "mid", "high", "mid", "low", "mid", "high", "high"];
  return voices.map((voice, i) => makeStep((i * b) / 4, of(voice, i % 2), i % 4 === 0 ? 1 : 0.55));
};

/** Eighths grouped in threes at backbeat weight over beats one to three, a 16th run on four. */
const eighthpoly: FillGenerator = (ctx) => {
  const k = kit(ctx);
  const { b } = k;
  const eighth = b / 2;
  const sixteenth = b / 4;
  const ghostGain = (t: number) => 0.14 + (0.1 * t) / (4 * b);
  const steps: FillStep[] = [];
  for (let p = 0; p <= 5; p++) {
    const t = p * eighth;
    if (p % 3 === 0) steps.push(...accentSteps(k, t, p, 3.3 * eighth, true));
    else steps.push(ghostStep(k, t, p, ghostGain(t)));
  }
  for (let p = 0; p <= 3; p++) {
    steps.push(...accentSteps(k, 3 * b + p * sixteenth, p, 1.4 * sixteenth, p === 0));
  }
  return steps;
};

/** RLRR LRLL in 16ths; the second hand a touch higher. */
const paradiddle: FillGenerator = (ctx) => {
  const { b, M } = kit(ctx);
  const hands = [0, 1, 0, 0, 1, 0, 1, 1];
  return hands.map((h, i) =>
    makeStep((i * b) / 4, M(h), i % 4 === 0 ? 1 : 0.48, { rate: h === 1 ? 1.05 : 1 }),
  );
};

/** Eight 16ths down the snare pool, louder and lower as they fall. */
const tumble: FillGenerator = (ctx) => {
  const { b, M } = kit(ctx);
  return Array.from({ length: 8 }, (_, i) => {
    const a = i / 7;
    return makeStep((i * b) / 4, M(i % 3), 0.55 + 0.45 * a, { rate: 1 - 0.32 * a });
  });
};

/** Four flammed 8ths, the grace note 20 ms ahead, building from half level to full. */
const flam: FillGenerator = (ctx) => {
  const { b, M } = kit(ctx);
  const steps: FillStep[] = [];
  for (let n = 0; n <= 3; n++) {
    const t = (n * b) / 2;
    const a = 0.5 + (0.5 * n) / 3;
    steps.push(makeStep(Math.max(0, t - 0.02), M(n + 1), 0.4 * a, { rate: 1.05 }));
    steps.push(makeStep(t, M(n), a));
  }
  return steps;
};

/** A beat of 16ths, then a beat of 32nds, rising to the downbeat. */
const roll: FillGenerator = (ctx) => {
  const { b, M } = kit(ctx);
  const steps: FillStep[] = [];
  for (let n = 0; n <= 3; n++) steps.push(makeStep((n * b) / 4, M(n), 0.4 + 0.1 * n));
  for (let n = 0; n <= 7; n++) {
    steps.push(
      makeStep(b + (n * b) / 8, M(n), 0.62 + (0.38 * n) / 7, { rate: 1 + (0.05 * n) / 7 }),
    );
  }
  return steps;
};

export const studioDrummerFills: FillSpec[] = [
  {
    id: "linear",
    family: "studio-drummer",
    label: "Linear Run",
    beats: 2,
    color: "#e0533b",
    blurb: "No two voices at once — hands and feet, rotating.",
    build: linear,
  },
  {
    id: "eighthpoly",
    family: "studio-drummer",
    label: "Eighth Note Poly",
    beats: 4,
    color: "#e06a3b",
    blurb: "8ths grouped in 3 at backbeat weight, 16th run on beat four.",
    build: eighthpoly,
  },
  {
    id: "paradiddle",
    family: "studio-drummer",
    label: "Paradiddle",
    beats: 2,
    color: "#e0813b",
    blurb: "RLRR LRLL — accents on the lead hand.",
    build: paradiddle,
  },
  {
    id: "tumble",
    family: "studio-drummer",
    label: "Tom Tumble",
    beats: 2,
    color: "#e09a3b",
    blurb: "Descending run — pitch drops as it falls into the one.",
    build: tumble,
  },
  {
    id: "flam",
    family: "studio-drummer",
    label: "Flam Crescendo",
    beats: 2,
    color: "#d4c93b",
    blurb: "Doubled hits, grace note ahead of each — building.",
    build: flam,
  },
  {
    id: "roll",
    family: "studio-drummer",
    label: "Snare Roll",
    beats: 2,
    color: "#e0b33b",
    blurb: "16ths into 32nds, crescendo to the downbeat.",
    build: roll,
  },
];
