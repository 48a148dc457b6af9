/** Power: arena moves — toms, triplets and chaos. */
import { makeStep } from "../../render/fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep } from "../../render/fillTypes.ts";
import type { VoiceBand } from "../../core/hit.ts";
import { kit } from "../generatorKit.ts";

/** Hand-hand-foot triplets on the 8ths, each group a little lower. */
const thunder: FillGenerator = (ctx) => {
  const { b, L, M, TB } = kit(ctx);
  const steps: FillStep[] = [];
  for (let a = 0; a <= 3; a++) {
    const t = (a * b) / 2;
    const rate = 1 - 0.11 * a;
    steps.push(makeStep(t, M(a % 2), a === 0 ? TB(M(0)) : 0.9, { rate }));
    steps.push(makeStep(t + b / 6, M((a % 2) + 1), 0.7, { rate }));
    steps.push(makeStep(t + b / 3, L(a % 2), 0.95, { voice: "low" }));
  }
  return steps;
};

/** Voices of the sixteen strokes of the roll. */
const CHAOS_VOICES: VoiceBand[] = [
  "mid",
  "mid",
  "high",
  "mid",
  "low",
  "mid",
  "mid",
  "high",
  "mid",
  "mid",
  "low",
  "high",
  "mid",
  "mid",
  "mid",
  "high",
];

/** Rates of the snare strokes by stroke number modulo 6: moving around the toms. */
const CHAOS_MID_RATES = [1, 0.9, 0.78, 0.86, 0.95, 0.72];

/** 16ths around the kit, each a little earlier than the last (rushing), crashes at the end. */
const chaosroll: FillGenerator = (ctx) => {
  const { b, of, H, TB } = kit(ctx);
  const steps = CHAOS_VOICES.map((voice, u) => {
    const c = u / 16;
    return makeStep(Math.max(0, (u * b) / 4 - 0.02 * c * b), of(voice, u % 3), 0.6 + 0.35 * c, {
      rate: voice === "mid" ? CHAOS_MID_RATES[u % 6] : 1,
    });
  });
  steps.push(makeStep(3.5 * b, H(0), TB(H(0)), { rate: 0.92 }));
  steps.push(makeStep(3.75 * b, H(1), TB(H(1))));
  return steps;
};

/** Every beat a flammed pile-up of kick, snare and hat; a last big snare on the final 8th. */
const bigending: FillGenerator = (ctx) => {
  const { b, L, M, H, TB } = kit(ctx);
  const steps: FillStep[] = [];
  for (let u = 0; u <= 3; u++) {
    const t = u * b;
    const G = TB(M(u % 2));
    steps.push(makeStep(Math.max(0, t - 0.02), M((u % 2) + 1), 0.4 * G));
    steps.push(makeStep(t, L(u % 2), 0.95, { voice: "low" }));
    steps.push(makeStep(t, M(u % 2), G));
    steps.push(makeStep(t, H(u % 2), 0.7, { rate: 0.9 }));
  }
  steps.push(makeStep(3.5 * b, M(0), 0.8 * TB(M(0)), { rate: 0.94 }));
  return steps;
};

/** A 32nd single-stroke roll from quiet to full, landing on a low tom at the backbeat level. */
const singlestroke: FillGenerator = (ctx) => {
  const { b, M, TB } = kit(ctx);
  const steps: FillStep[] = [];
  for (let o = 0; o <= 14; o++) steps.push(makeStep((o * b) / 8, M(o % 2), 0.22 + (0.68 * o) / 14));
  steps.push(makeStep(1.875 * b, M(0), TB(M(0)), { rate: 0.75 }));
  return steps;
};

/** 16ths of the bar accented in tresillo (3-3-2 twice). */
const STOMP_ACCENTS = [0, 3, 6, 8, 11, 14];

/** Floor-tom 16ths (the snare an octave and more down), kicks under the accents. */
const floorstomp: FillGenerator = (ctx) => {
  const { b, L, M, TB } = kit(ctx);
  const steps: FillStep[] = [];
  for (let u = 0; u <= 15; u++) {
    const t = (u * b) / 4;
    const s = M(u % 2);
    const accent = STOMP_ACCENTS.includes(u);
    steps.push(makeStep(t, s, accent ? TB(s) : 0.4, { rate: 0.62 }));
    if (accent) steps.push(makeStep(t, L(u % 3), 0.85, { voice: "low" }));
  }
  return steps;
};

/** Three bursts of five 32nds, a dotted 8th apart, each a little higher; a backbeat to end. */
const machinegun: FillGenerator = (ctx) => {
  const { b, M, TB } = kit(ctx);
  const steps: FillStep[] = [];
  for (let a = 0; a <= 2; a++) {
    const t = 0.75 * a * b;
    const rate = 1 + 0.06 * a;
    for (let h = 0; h <= 4; h++) {
      steps.push(makeStep(t + (h * b) / 8, M(h % 2), h === 0 ? 0.95 : 0.8, { rate }));
    }
  }
  steps.push(makeStep(1.875 * b, M(0), TB(M(0))));
  return steps;
};

export const powerFills: FillSpec[] = [
  {
    id: "thunder",
    family: "power",
    label: "Triplet Thunder",
    beats: 2,
    color: "#e0453b",
    blurb: "Hand-hand-foot triplets falling down the toms, arena-sized.",
    build: thunder,
  },
  {
    id: "chaosroll",
    family: "power",
    label: "Chaos Roll",
    beats: 4,
    color: "#ff5470",
    blurb: "Rolling around the kit, rushing ahead, crashes everywhere.",
    build: chaosroll,
  },
  {
    id: "bigending",
    family: "power",
    label: "The Big Ending",
    beats: 4,
    color: "#ffb03b",
    blurb: "Flammed quarter-note pile-ups, every limb at once.",
    build: bigending,
  },
  {
    id: "singlestroke",
    family: "power",
    label: "Single Stroke Blur",
    beats: 2,
    color: "#e08a3b",
    blurb: "32nd single-stroke roll, quiet to full, landing on a low tom.",
    build: singlestroke,
  },
  {
    id: "floorstomp",
    family: "power",
    label: "Floor Tom Stomp",
    beats: 4,
    color: "#c96a2f",
    blurb: "Two-handed floor-tom 16ths, tresillo accents, no cymbals.",
    build: floorstomp,
  },
  {
    id: "machinegun",
    family: "power",
    label: "Machine Gun",
    beats: 2,
    color: "#ff4d3b",
    blurb: "Three 32nd snare bursts with air between them.",
    build: machinegun,
  },
];
