/**
 * The local describer: words → a described fill spec of exactly the form the describe service
 * answers (label, blurb, beats, and steps with `at` in beats, voice, gain, rate, optional rateEnd
 * and reverse), already inside every limit the page's normalisation applies, so nothing of it is
 * clamped or cut there. Pure and deterministic: the same text and variation give the same spec.
 */
import type { DescribedSpec } from "../render/fillTypes.ts";
import type { VoiceBand } from "../core/hit.ts";
import { clamp, type DraftStep, type StepRole } from "./draftStep.ts";
import { addEndings } from "./fillEndings.ts";
import {
  fillGaps,
  mergeEffects,
  resolveIntent,
  type FillIntent,
  type IntentEffect,
} from "./fillIntent.ts";
import { fillBlurb, fillLabel } from "./fillTitle.ts";
import { FALLBACK_TAKES } from "./genres.ts";
import { KIT_PARTS } from "./kitParts.ts";
import { matchWords } from "./matchWords.ts";
import { addGraceNotes } from "./ornaments.ts";
import { placeRhythm } from "./placeRhythm.ts";
import { applyMoves } from "./producerMoves.ts";
import { readWords } from "./readWords.ts";
import { seededRandom, seedOf, type Random } from "./textSeed.ts";

/** One step as the service sends it. */
export interface DescribedStepOut {
  /** Beats after the fill's start. */
  at: number;
  voice: VoiceBand;
  gain: number;
  rate: number;
  rateEnd?: number;
  reverse: boolean;
}

/** A described spec as the local describer makes it: every field present. */
export interface LocalSpec extends DescribedSpec {
  label: string;
  blurb: string;
  beats: number;
  steps: DescribedStepOut[];
}

export interface LocalDescription {
  spec: LocalSpec;
  /** What the words asked for, resolved (for tools and tests). */
  intent: FillIntent;
  /** Whether any word was understood. */
  understood: boolean;
}

/** The page keeps the first 64 steps of a described fill. */
export const MAX_STEPS = 64;
/** The last place a step may start, before the fill's end, in beats. */
const END_MARGIN_BEATS = 0.01;
/** Which steps go first when there are too many: grace notes, then layers, then the rhythm. */
const THIN_ORDER: readonly StepRole[] = ["grace", "layer", "main"];

/**
 * The take that fills what the words leave open: one take (picked by seed) of each genre named,
 * the first named first, then a fallback take for anything still open.
 */
function genreTake(genres: readonly (readonly IntentEffect[])[], random: Random): IntentEffect {
  const takes = [...genres.map((list) => random.pick(list)), random.pick(FALLBACK_TAKES)];
  return takes.reduceRight((later, take) => fillGaps(take, later));
}

/** Word combinations that mean one thing: a reversed cymbal (and nothing else) is a swell. */
function implied(intent: FillIntent): FillIntent {
  const onlyAccents = intent.parts.every((p) => KIT_PARTS[p].role === "accent");
  if (onlyAccents && intent.moves.includes("reverse") && !intent.moves.includes("swell")) {
    return { ...intent, moves: [...intent.moves, "swell"] };
  }
  return intent;
}

/** At most `MAX_STEPS`, leaving out the least needed evenly through the fill; endings stay. */
function thin(steps: DraftStep[]): DraftStep[] {
  let kept = steps;
  for (const role of THIN_ORDER) {
    const excess = kept.length - MAX_STEPS;
    if (excess <= 0) break;
    const ofRole = kept.filter((s) => s.role === role);
    const drop = new Set<DraftStep>();
    const count = Math.min(excess, ofRole.length);
    for (let k = 0; k < count; k++)
      drop.add(ofRole[Math.floor(((k + 0.5) * ofRole.length) / count)]);
    kept = kept.filter((s) => !drop.has(s));
  }
  return kept.slice(0, MAX_STEPS);
}

const round = (value: number, places: number) => Math.round(value * 10 ** places) / 10 ** places;

/** A draft step as sent: inside the page's limits, rounded for a readable spec. */
function finished(step: DraftStep, beats: number): DescribedStepOut {
  const out: DescribedStepOut = {
    at: clamp(round(step.at, 4), 0, beats - END_MARGIN_BEATS),
    voice: step.voice,
    gain: clamp(round(step.gain, 3), 0.05, 1),
    rate: clamp(round(step.rate, 3), 0.4, 2.2),
    reverse: step.reverse,
  };
  if (step.rateEnd !== undefined) out.rateEnd = clamp(round(step.rateEnd, 3), 0.05, 2.2);
  return out;
}

/**
 * Builds a fill from a description. `variation` (0 for the first take) changes the seeded
 * choices on purpose: the genre take, which slots are played, small level and timing changes.
 */
export function describeLocally(text: string, variation = 0): LocalDescription {
  const words = readWords(text);
  const random = seededRandom(seedOf(words.join(" "), variation));
  const matched = matchWords(words);
  const intent = implied(
    resolveIntent(mergeEffects(matched.effects), genreTake(matched.genres, random)),
  );
  const rhythm = addGraceNotes(placeRhythm(intent, random), intent);
  const steps = addEndings(applyMoves(rhythm, intent, random), intent);
  // Sorted before thinning (which spreads its cuts through time) and again once rounded, so the
  // page's own stable sort by `at` leaves the order, and so each step's slice, as it is.
  const byTime = <T extends { at: number }>(list: T[]) =>
    list
      .map((step, order) => ({ step, order }))
      .sort((a, b) => a.step.at - b.step.at || a.order - b.order)
      .map(({ step }) => step);
  return {
    spec: {
      label: fillLabel(matched.phrases, matched.titleOnly, words),
      blurb: fillBlurb(intent, matched.understood),
      beats: intent.beats,
      steps: byTime(thin(byTime(steps)).map((step) => finished(step, intent.beats))),
    },
    intent,
    understood: matched.understood,
  };
}
