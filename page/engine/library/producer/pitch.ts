/** Pitch & Speed: the tape machine as an instrument. */
import { loudest, makeStep, upTo } from "../../render/fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep } from "../../render/fillTypes.ts";
import type { VoiceBand } from "../../core/hit.ts";
import { countFitting, isBefore, kit } from "../generatorKit.ts";

/** The loudest hit on eight 16ths, a semitone higher each time. */
const chromatic: FillGenerator = (ctx) => {
  const { b } = kit(ctx);
  const s = upTo(loudest(ctx.slices), (1.1 * b) / 4);
  return Array.from({ length: 8 }, (_, o) =>
    makeStep((o * b) / 4, s, o % 4 === 0 ? 1 : 0.72, { rate: 2 ** (o / 12) }),
  );
};

/** The loudest hit on 16ths flipping up an octave every other one, a last octave-up stab. */
const octave: FillGenerator = (ctx) => {
  const { b, S } = kit(ctx);
  const s = loudest(ctx.slices);
  const n = b / 4;
  const steps: FillStep[] = [];
  for (let a = 0; a <= 7; a++) {
    const odd = a % 2 === 1;
    steps.push(makeStep(a * n, upTo(s, 1.1 * n), odd ? 0.6 : 1, { rate: odd ? 2 : 1 }));
  }
  steps.push(makeStep(S - n / 2, upTo(s, n), 0.8, { rate: 2 }));
  return steps;
};

/** Retriggers of the loudest hit closing in (each gap 0.72 of the last), the pitch falling. */
const nosedive: FillGenerator = (ctx) => {
  const { b, S } = kit(ctx);
  const s = loudest(ctx.slices);
  const steps: FillStep[] = [];
  let t = 0;
  let a = b / 2;
  for (let u = 0; isBefore(t, S) && u < 12; u++) {
    steps.push(makeStep(t, upTo(s, 1.2 * a), 0.65 + (0.35 * u) / 11, { rate: 1 - (0.5 * t) / S }));
    t += a;
    a = Math.max(b / 16, 0.72 * a);
  }
  return steps;
};

/** The fill's 32nds in place, each gliding along two cycles of a ±7 % rate wobble. */
const wobble: FillGenerator = (ctx) => {
  const { b, S, raw } = kit(ctx);
  const e = b / 8;
  const count = countFitting(S, e);
  return Array.from({ length: count }, (_, a) => {
    const u = (a / count) * 4 * Math.PI;
    return makeStep(a * e, raw(a * e, 1.4 * e), 0.85, {
      rate: 1 + 0.07 * Math.sin(u),
      rateEnd: 1 + 0.07 * Math.sin(u + 0.9),
    });
  });
};

/** The first beat at half speed over two beats, then the whole span at double speed. */
const halfdouble: FillGenerator = (ctx) => {
  const { b, S, raw } = kit(ctx);
  return [makeStep(0, raw(0, b), 1, { rate: 0.5 }), makeStep(S / 2, raw(0, S), 0.85, { rate: 2 })];
};

/** Kick and snare on the 8ths, each doubled a fifth above; an octave on top at the end. */
const fifths: FillGenerator = (ctx) => {
  const { b, L, M } = kit(ctx);
  const steps: FillStep[] = [];
  for (let o = 0; o <= 7; o++) {
    const t = (o * b) / 2;
    const u = 0.5 + (0.5 * o) / 7;
    const voice: VoiceBand = o % 4 === 0 ? "low" : "mid";
    const slice = voice === "low" ? L(o % 3) : M(o % 3);
    steps.push(makeStep(t, slice, u, { voice }));
    steps.push(makeStep(t, slice, 0.45 * u, { rate: 1.5, voice }));
    if (o >= 6) steps.push(makeStep(t, slice, 0.3 * u, { rate: 2, voice: "high" }));
  }
  return steps;
};

export const pitchFills: FillSpec[] = [
  {
    id: "chromatic",
    family: "pitch",
    label: "Chromatic Chop",
    beats: 2,
    color: "#9a5ce0",
    blurb: "One hit walked up eight semitones, a 16th at a time.",
    build: chromatic,
  },
  {
    id: "octave",
    family: "pitch",
    label: "Octave Jump",
    beats: 2,
    color: "#b45ce0",
    blurb: "The same chop flipping an octave every 16th.",
    build: octave,
  },
  {
    id: "nosedive",
    family: "pitch",
    label: "Nose Dive",
    beats: 2,
    color: "#ce5cd8",
    blurb: "Retriggers closing up while the pitch falls away underneath.",
    build: nosedive,
  },
  {
    id: "wobble",
    family: "pitch",
    label: "Wobble",
    beats: 2,
    color: "#e05cc0",
    blurb: "The bar chopped and fluttering — worn tape, still in time.",
    build: wobble,
  },
  {
    id: "halfdouble",
    family: "pitch",
    label: "Half Then Double",
    beats: 4,
    color: "#e05ca0",
    blurb: "Two beats at half speed, then the whole bar crammed into two.",
    build: halfdouble,
  },
  {
    id: "fifths",
    family: "pitch",
    label: "Fifth Stack",
    beats: 4,
    color: "#e05c80",
    blurb: "Every hit doubled a fifth above itself — the kit, harmonised.",
    build: fifths,
  },
];
