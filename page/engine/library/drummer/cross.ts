/** Linear & Cross-Rhythm: rotating limbs, and grids that argue with the pulse. */
import { makeStep } from "../../render/fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep } from "../../render/fillTypes.ts";
import type { VoiceBand } from "../../core/hit.ts";
import { accentedSixteenths, kit } from "../generatorKit.ts";

/** Sixteen 16ths in groups of 3, 4, 5, 4: each group opens on the kick, then snare and hat. */
const linear16: FillGenerator = (ctx) => {
  const { b, of } = kit(ctx);
  const steps: FillStep[] = [];
  let n = 0;
  for (const size of [3, 4, 5, 4]) {
    for (let a = 0; a < size; a++, n++) {
      const voice: VoiceBand = a === 0 ? "low" : a % 2 === 1 ? "mid" : "high";
      steps.push(makeStep((n * b) / 4, of(voice, a), a === 0 ? 0.95 : 0.5, { voice }));
    }
  }
  return steps;
};

/** 32nds rotating kick, snare, hat, building. */
const linear32: FillGenerator = (ctx) => {
  const { b, of } = kit(ctx);
  const rotation: VoiceBand[] = ["low", "mid", "high"];
  return Array.from({ length: 16 }, (_, n) => {
    const voice = rotation[n % 3];
    return makeStep((n * b) / 8, of(voice, n % 2), 0.4 + (0.55 * n) / 15, { voice });
  });
};

/** The 16ths of the bar accented in five-over-four. */
const FIVE_ACCENTS = [0, 5, 10, 15];

/** Backbeat accents every fifth 16th over a ghosted bed. */
const fivepoly: FillGenerator = (ctx) => {
  const k = kit(ctx);
  const { L, M } = k;
  return accentedSixteenths(k, FIVE_ACCENTS, false, (t, h) => {
    const gain = 0.13 + (0.09 * h) / 16;
    return h % 2 === 1
      ? makeStep(t, L(0), gain, { voice: "low" })
      : makeStep(t, M(2), gain, { voice: "mid" });
  });
};

/** Five to the beat, falling in pitch. */
const quintuplet: FillGenerator = (ctx) => {
  const { b, M } = kit(ctx);
  return Array.from({ length: 10 }, (_, n) =>
    makeStep((n * b) / 5, M(n % 3), n % 5 === 0 ? 1 : 0.5, { rate: 1 - (0.26 * n) / 9 }),
  );
};

/** Seven to the beat with a hat on the fourth of each seven, one long crescendo. */
const septuplet: FillGenerator = (ctx) => {
  const { b, M, H } = kit(ctx);
  return Array.from({ length: 14 }, (_, o) => {
    const a = o / 13;
    const hat = o % 7 === 3;
    const gain = Math.min(1, (o % 7 === 0 ? 0.9 : 0.4) + 0.3 * a);
    return makeStep((o * b) / 7, hat ? H(o % 2) : M(o % 3), gain, {
      rate: 1 - 0.18 * a,
      voice: hat ? "high" : "mid",
    });
  });
};

/** 16th positions of the dotted-8th groove. */
const MODULATION_POSITIONS = [0, 3, 6, 9, 12];

/** Kick and snare on dotted 8ths with a hat between, then two snares back on the grid. */
const modulation: FillGenerator = (ctx) => {
  const { b, L, M, H } = kit(ctx);
  const o = b / 4;
  const steps: FillStep[] = [];
  MODULATION_POSITIONS.forEach((position, h) => {
    const t = position * o;
    steps.push(
      h % 2 === 1
        ? makeStep(t, M(0), 1, { voice: "mid" })
        : makeStep(t, L(0), 0.9, { voice: "low" }),
    );
    steps.push(makeStep((position + 1.5) * o, H(h), 0.3, { voice: "high" }));
  });
  steps.push(makeStep(14 * o, M(1), 0.6, { voice: "mid" }));
  steps.push(makeStep(15 * o, M(2), 0.85, { voice: "mid" }));
  return steps;
};

export const crossFills: FillSpec[] = [
  {
    id: "linear16",
    family: "cross",
    label: "Linear Bar",
    beats: 4,
    color: "#cdd93b",
    blurb: "A full bar of 16ths, no two voices ever together.",
    build: linear16,
  },
  {
    id: "linear32",
    family: "cross",
    label: "Linear Burst",
    beats: 2,
    color: "#a5d43b",
    blurb: "32nd rotation — kick, snare, hat, round and round, building.",
    build: linear32,
  },
  {
    id: "fivepoly",
    family: "cross",
    label: "Five Over Four",
    beats: 4,
    color: "#6fcf5a",
    blurb: "Accents every fifth 16th — lands exactly on the downbeat.",
    build: fivepoly,
  },
  {
    id: "quintuplet",
    family: "cross",
    label: "Quintuplet Run",
    beats: 2,
    color: "#3bc98a",
    blurb: "Five to the beat, falling in pitch — an odd number of hands.",
    build: quintuplet,
  },
  {
    id: "septuplet",
    family: "cross",
    label: "Septuplet Sweep",
    beats: 2,
    color: "#3bc4b0",
    blurb: "Seven to the beat, one long crescendo into the one.",
    build: septuplet,
  },
  {
    id: "modulation",
    family: "cross",
    label: "Metric Modulation",
    beats: 4,
    color: "#3bbfd0",
    blurb: "Plays a slower groove on dotted 8ths, then snaps back.",
    build: modulation,
  },
];
