/**
 * Fills described in words: the describe service's spec, clamped and defaulted into a fill like
 * any other (never refused), and the pad colour taken from its label.
 */
import { makeStep, pick } from "../render/fillSteps.ts";
import type { DescribedFill, DescribedSpec, FillSpec } from "../render/fillTypes.ts";
import type { VoiceBand } from "../core/hit.ts";

const PALETTE = [
  "#e0533b",
  "#e0813b",
  "#d4c93b",
  "#6fb23b",
  "#3bb26f",
  "#3be0c1",
  "#3ba0e0",
  "#5b7fe0",
  "#8b6fe0",
  "#b06fe0",
  "#d06fd0",
  "#e03b7a",
];
const FALLBACK_COLOUR = "#d8a43a";
const MAX_STEPS = 64;
const LABEL_CHARS = 28;
const BLURB_CHARS = 90;
const DEFAULT_LABEL = "Your Fill";
const DEFAULT_BLURB = "Built from your description.";
/** A step at this gain or above is raised to the loop's backbeat. */
const BACKBEAT_GAIN = 0.95;

/** A step of a described fill after clamping; `at` in beats. */
export interface DescribedStepValues {
  at: number;
  voice: VoiceBand;
  gain: number;
  rate: number;
  rateEnd?: number;
  reverse: boolean;
}

/** The colour of a label: a 31-multiplier hash of its UTF-16 code units picks one of 12. */
export function labelColour(text: string): string {
  let hash = 0;
  for (let k = 0; k < text.length; k++) hash = (hash * 31 + text.charCodeAt(k)) % 4294967296;
  return PALETTE[hash % PALETTE.length] ?? FALLBACK_COLOUR;
}

/** A number from a loosely typed field: missing (undefined or null) or unreadable gives none. */
function numberOf(value: unknown): number | undefined {
  if (value === undefined || value === null || value === "" || typeof value === "boolean")
    return undefined;
  const number = Number(value);
  return Number.isFinite(number) ? number : undefined;
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

/** Beats the fill replaces: round(beats), 2 for a missing, zero or unreadable value, 1..4. */
function beatsOf(value: unknown): number {
  const beats = numberOf(value);
  return clamp(beats ? Math.round(beats) : 2, 1, 4);
}

/** Texts (trimmed, lower case) that stand for a false value. */
const FALSE_TEXTS = new Set(["", "false", "0"]);

/**
 * A flag from a stored or received spec, by JavaScript's truthiness ("yes", 2, "1", {} are true;
 * false, 0, "", null, undefined, NaN are false), except that a string that is blank or reads
 * "false" or "0" (any case, blanks around it ignored) is false: it is the text form of a false
 * value, and reversing a step nobody asked for is the worse mistake.
 */
function isTrueLike(value: unknown): boolean {
  if (typeof value === "string") return !FALSE_TEXTS.has(value.trim().toLowerCase());
  return Boolean(value);
}

function voiceOf(value: unknown): VoiceBand {
  return value === "low" || value === "high" ? value : "mid";
}

function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The first 64 steps, clamped and defaulted, sorted by `at` (stable). */
function stepsOf(value: unknown, beats: number): DescribedStepValues[] {
  const raw = Array.isArray(value) ? value.slice(0, MAX_STEPS) : [];
  return raw
    .map((entry): DescribedStepValues => {
      const step =
        typeof entry === "object" && entry !== null ? (entry as Record<string, unknown>) : {};
      const rateEnd = numberOf(step.rateEnd);
      return {
        at: clamp(numberOf(step.at) ?? 0, 0, beats - 0.01),
        voice: voiceOf(step.voice),
        gain: clamp(numberOf(step.gain) ?? 0.5, 0.05, 1),
        rate: clamp(numberOf(step.rate) ?? 1, 0.4, 2.2),
        ...(rateEnd === undefined ? {} : { rateEnd: clamp(rateEnd, 0.05, 2.2) }),
        reverse: isTrueLike(step.reverse),
      };
    })
    .sort((a, b) => a.at - b.at);
}

/** The beats a described spec replaces and its steps, clamped, defaulted and sorted by `at`. */
export function describedSteps(spec: DescribedSpec): {
  beats: number;
  steps: DescribedStepValues[];
} {
  const source = typeof spec === "object" && spec !== null ? spec : {};
  const beats = beatsOf(source.beats);
  return { beats, steps: stepsOf(source.steps, beats) };
}

/** The fill made from a described spec: family "pocket", fields clamped or defaulted. */
export function normaliseDescribedSpec(spec: DescribedSpec, id: string, colour: string): FillSpec {
  const source = typeof spec === "object" && spec !== null ? spec : {};
  const { beats, steps } = describedSteps(source);
  return {
    id,
    family: "pocket",
    color: colour,
    label: textOf(source.label).slice(0, LABEL_CHARS) || DEFAULT_LABEL,
    blurb: textOf(source.blurb).slice(0, BLURB_CHARS) || DEFAULT_BLURB,
    beats,
    build: (ctx) =>
      steps.map((step, k) => {
        const slice = pick(ctx.pool(step.voice), k);
        const gain = step.gain >= BACKBEAT_GAIN ? ctx.toBackbeat(slice) : step.gain;
        return makeStep(step.at * ctx.beat, slice, gain, {
          rate: step.rate,
          rateEnd: step.rateEnd,
          reverse: step.reverse,
          voice: step.voice,
        });
      }),
  };
}

/** A described fill, its colour from its whole label. */
export function makeDescribedFill(id: string, spec: DescribedSpec): DescribedFill {
  const label = typeof spec === "object" && spec !== null ? textOf(spec.label) : "";
  return { id, spec, style: normaliseDescribedSpec(spec, id, labelColour(label)) };
}
