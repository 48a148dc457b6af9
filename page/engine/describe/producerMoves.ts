/**
 * Producer moves: done to the fill's notes as to a recording. Each move is a function of the steps
 * so far; they run in `MOVE_ORDER` (rhythm changes first, then direction, then pitch), so a
 * stuttered fill can still be tape-stopped. Ending notes are left alone.
 */
import type { VoiceBand } from "../core/hit.ts";
import { BELOW_BACKBEAT, clamp, type DraftStep } from "./draftStep.ts";
import type { FillIntent, Move } from "./fillIntent.ts";
import { KIT_PARTS } from "./kitParts.ts";
import { slotSpacing } from "./placeRhythm.ts";
import type { Random } from "./textSeed.ts";

type MoveFunction = (steps: DraftStep[], intent: FillIntent, random: Random) => DraftStep[];

/** Semitone steps a chop may shift a slice by, as rates (−3, +2, +3 semitones). */
const CHOP_RATES = [2 ** (-3 / 12), 2 ** (2 / 12), 2 ** (3 / 12)];
const CHOP_VOICES: VoiceBand[] = ["mid", "mid", "low", "low", "high"];
/** Stutter repeats: 32nd notes, then 64ths in the second half of the stutter. */
const STUTTER_BEATS = [1 / 8, 1 / 16] as const;
/** A tape stop slows to this speed by the fill's end. */
const TAPE_END_SPEED = 0.4;
/** Pitch glides across the fill: down to 0.55 times, up to 1.8 times the rate. */
const PITCH_DOWN_TO = 0.55;
const PITCH_UP_TO = 1.8;
/** The gate opens on three of every four slots. */
const GATE_OPEN = [true, true, false, true];

const isMain = (step: DraftStep) => step.role === "main";

/** Sampler chops: slices re-pitched, swapped between voices, some reversed, some left out. */
const chop: MoveFunction = (steps, _intent, random) =>
  steps.flatMap((step) => {
    if (!isMain(step)) return [step];
    if (step.slot > 0 && random.chance(0.22)) return [];
    return [
      {
        ...step,
        voice: random.pick(CHOP_VOICES),
        rate: random.chance(0.3) ? step.rate * random.pick(CHOP_RATES) : step.rate,
        reverse: random.chance(0.2),
      },
    ];
  });

/**
 * Stutter: the second half of the fill (all of a one-beat fill after its first note) becomes one
 * note repeated in 32nds, then 64ths, at one level (or along the fill's ramp).
 */
const stutter: MoveFunction = (steps, intent) => {
  const from = intent.beats <= 1 ? Math.min(0.25, intent.beats / 2) : intent.beats / 2;
  const kept = steps.filter((s) => s.at < from || s.role === "ending");
  const source = [...kept].reverse().find(isMain) ?? steps.find(isMain);
  if (!source) return steps;
  const length = intent.beats - from;
  const repeats: DraftStep[] = [];
  const addRun = (start: number, end: number, spacing: number) => {
    for (let k = 0, at = start; at < end - 1e-9; k++, at = start + k * spacing) {
      const along = (at - from) / length;
      const ramp =
        intent.dynamics === "building"
          ? 0.5 + 0.4 * along
          : intent.dynamics === "fading"
            ? 0.9 - 0.5 * along
            : 0.78;
      const gain = clamp(ramp * KIT_PARTS.snare.level, 0.05, BELOW_BACKBEAT);
      repeats.push({
        ...source,
        at,
        gain,
        rateEnd: undefined,
        reverse: false,
        role: "main",
        accent: false,
      });
    }
  };
  const middle = from + length / 2;
  addRun(from, middle, STUTTER_BEATS[0]);
  addRun(middle, intent.beats, STUTTER_BEATS[1]);
  return [...kept, ...repeats];
};

/** A gate: strict grid, one level, open on three slots in four. */
const gated: MoveFunction = (steps, intent) => {
  const spacing = slotSpacing(intent);
  return steps
    .filter((s) => !isMain(s) || GATE_OPEN[s.slot % GATE_OPEN.length])
    .map((s) => (isMain(s) ? { ...s, at: s.slot * spacing, gain: 0.8, accent: false } : s));
};

const reverse: MoveFunction = (steps) =>
  steps.map((s) => (isMain(s) ? { ...s, reverse: true } : s));

/**
 * Tape stop: the fill's notes played off a tape slowing from full speed to `TAPE_END_SPEED` over
 * the fill. A note recorded x beats in sounds at τ with x = τ − aτ²/2 (a = slowing per beat), at
 * the speed of that moment, gliding to the speed of the next note; what the slowed tape cannot
 * reach before the fill's end is left out.
 */
const tapestop: MoveFunction = (steps, intent) => {
  const a = (1 - TAPE_END_SPEED) / intent.beats;
  const reach = intent.beats - (a * intent.beats * intent.beats) / 2;
  const placed = steps
    .filter((s) => s.role === "ending" || s.at < reach - 1e-9)
    .map((s) => {
      if (s.role === "ending") return s;
      const tau = (1 - Math.sqrt(Math.max(0, 1 - 2 * a * s.at))) / a;
      return { ...s, at: tau };
    })
    .sort((x, y) => x.at - y.at);
  return placed.map((s, i) => {
    if (s.role === "ending") return s;
    const next = placed.slice(i + 1).find((n) => n.role !== "ending")?.at ?? intent.beats;
    const speed = 1 - a * s.at;
    return { ...s, rate: s.rate * speed, rateEnd: s.rate * (1 - a * Math.min(intent.beats, next)) };
  });
};

/** A pitch glide across the fill: each note bends towards where the next one starts. */
function pitchGlide(to: number): MoveFunction {
  return (steps, intent) => {
    const factor = (at: number) => 1 + (to - 1) * Math.min(1, at / intent.beats);
    const ordered = steps.filter((s) => s.role !== "ending").sort((x, y) => x.at - y.at);
    return steps.map((s) => {
      if (s.role === "ending") return s;
      const next = ordered.find((n) => n.at > s.at + 1e-9)?.at ?? intent.beats;
      return { ...s, rate: s.rate * factor(s.at), rateEnd: (s.rateEnd ?? s.rate) * factor(next) };
    });
  };
}

/**
 * A reverse swell: a bright part played backwards so it rises into the fill's end, a beat before
 * it (and a softer one from two beats out on longer fills).
 */
const swell: MoveFunction = (steps, intent) => {
  const part = intent.parts.find((p) => KIT_PARTS[p].role === "accent") ?? "cymbal";
  const { voice, rate } = KIT_PARTS[part];
  const last = Math.max(0, intent.beats - 1);
  const rise: DraftStep[] = [];
  if (intent.beats >= 3)
    rise.push({
      at: intent.beats - 2,
      voice,
      gain: 0.5,
      rate,
      reverse: true,
      role: "ending",
      slot: -1,
      accent: false,
    });
  rise.push({
    at: last,
    voice,
    gain: 1,
    rate,
    reverse: true,
    role: "ending",
    slot: -1,
    accent: true,
  });
  return [...steps, ...rise];
};

const MOVES: Record<Move, MoveFunction> = {
  chop,
  stutter,
  gated,
  reverse,
  tapestop,
  pitchdown: pitchGlide(PITCH_DOWN_TO),
  pitchup: pitchGlide(PITCH_UP_TO),
  swell,
};

/** Moves in the order they are applied. */
export const MOVE_ORDER: readonly Move[] = [
  "chop",
  "gated",
  "stutter",
  "reverse",
  "tapestop",
  "pitchdown",
  "pitchup",
  "swell",
];

/** The steps with every move of the intent applied. */
export function applyMoves(steps: DraftStep[], intent: FillIntent, random: Random): DraftStep[] {
  return MOVE_ORDER.filter((move) => intent.moves.includes(move)).reduce(
    (done, move) => MOVES[move](done, intent, random),
    steps,
  );
}
