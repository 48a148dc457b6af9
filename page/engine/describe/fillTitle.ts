/**
 * The words a described fill is shown with: a label made from the description's own phrases
 * (at most `LABEL_CHARS`, the pad's limit) and a one-sentence blurb of what was built (at most
 * `BLURB_CHARS`).
 */
import type { FillIntent, Move } from "./fillIntent.ts";
import { KIT_PARTS } from "./kitParts.ts";
import { planParts } from "./placeRhythm.ts";

export const LABEL_CHARS = 28;
export const BLURB_CHARS = 90;
const EMPTY_LABEL = "Your Fill";

const SMALL_WORDS = new Set(["a", "an", "and", "the", "of", "on", "in", "into", "to", "with"]);

function titleCase(words: readonly string[]): string {
  return words
    .map((word, i) =>
      i > 0 && SMALL_WORDS.has(word) ? word : word.charAt(0).toUpperCase() + word.slice(1),
    )
    .join(" ");
}

/** Words joined and title-cased, as many whole words as fit in `LABEL_CHARS` (at least one, cut). */
function fitWords(words: readonly string[]): string {
  let label = "";
  for (let n = 1; n <= words.length; n++) {
    const next = titleCase(words.slice(0, n));
    if (next.length > LABEL_CHARS) break;
    label = next;
  }
  return label || titleCase(words.slice(0, 1)).slice(0, LABEL_CHARS);
}

/** As many whole phrases as fit, from the first. */
function fitPhrases(phrases: readonly string[]): string {
  let label = "";
  for (let n = 1; n <= phrases.length; n++) {
    const next = titleCase(phrases.slice(0, n).join(" ").split(" "));
    if (next.length > LABEL_CHARS) break;
    label = next;
  }
  return label;
}

/**
 * The label: the phrases recognised, in the order typed, as many whole phrases as fit (without
 * words like "fill" when all the others fit only so); with none, the description's first words;
 * with no words at all, "Your Fill".
 */
export function fillLabel(
  phrases: readonly string[],
  titleOnly: readonly string[],
  words: readonly string[],
): string {
  const all = fitPhrases(phrases);
  const telling = phrases.filter((p) => !titleOnly.includes(p));
  const shorter = fitPhrases(telling);
  let label = shorter.split(" ").length > all.split(" ").length ? shorter : all;
  if (!label && phrases.length > 0) label = fitWords(phrases[0].split(" "));
  if (!label && words.length > 0) label = fitWords(words);
  return label || EMPTY_LABEL;
}

const LENGTH_WORDS = ["One-beat", "One-beat", "Two-beat", "Three-beat", "Whole-bar"];
const GRID_WORDS = [
  "",
  "quarter-note",
  "8th-note",
  "triplet",
  "16th-note",
  "quintuplet",
  "sextuplet",
  "septuplet",
  "32nd-note",
];
const DENSITY_WORDS = {
  minimal: "minimal ",
  sparse: "sparse ",
  normal: "",
  busy: "busy ",
  chaotic: "chaotic ",
};
const MOVE_WORDS: Record<Move, string> = {
  reverse: "reversed",
  swell: "with a reverse swell",
  stutter: "stuttering at the end",
  chop: "chopped",
  tapestop: "tape-stopped",
  pitchdown: "pitched down",
  pitchup: "pitched up",
  gated: "gated",
};

/** "snare and tom", "hat" — the parts that carry the rhythm; "" when a swell is all there is. */
function partWords(intent: FillIntent): string {
  const plan = planParts(intent);
  const under = [...(plan.time ? [plan.time] : []), ...(plan.kick ? ["kick" as const] : [])];
  const names = [...plan.leads, ...under].map((p) => KIT_PARTS[p].name);
  return names.length <= 1
    ? (names[0] ?? "")
    : `${names.slice(0, -1).join(", ")} and ${names.at(-1)}`;
}

function motionWords(intent: FillIntent): string[] {
  const toms = planParts(intent).leads.includes("toms");
  const words: string[] = [];
  // A chaotic fill picks its drums at random: no direction to tell.
  if (intent.direction && intent.density !== "chaotic") {
    const up = intent.direction === "up";
    words.push(
      toms ? (up ? "up the toms" : "down the toms") : up ? "rising in pitch" : "falling in pitch",
    );
  }
  if (intent.dynamics) words.push(intent.dynamics === "building" ? "building up" : "fading out");
  return words;
}

function feelWords(intent: FillIntent): string[] {
  const words: string[] = [];
  if (intent.ghost) words.push("in ghost notes");
  if (intent.flams) words.push("with flams");
  if (intent.drag) words.push("with drags");
  if (intent.timing) words.push(intent.timing === "lazy" ? "laid back" : "pushed ahead");
  if (intent.swing) words.push("swung");
  if (intent.tempoFeel) words.push(`in ${intent.tempoFeel} time`);
  return words;
}

function endingWords(intent: FillIntent): string[] {
  const words: string[] = [];
  if (intent.endings.includes("kickOnOne")) words.push("with a kick on the one");
  if (intent.endings.includes("one")) words.push("into the one");
  if (intent.endings.includes("crash")) words.push("into a crash");
  return words;
}

/** "Two-beat busy 16th-note snare and tom fill" (or "roll", or "reverse swell" alone). */
function fillNoun(intent: FillIntent): string {
  const parts = partWords(intent);
  if (!parts) return `${LENGTH_WORDS[intent.beats]} reverse swell`;
  const noun = intent.roll ? "roll" : "fill";
  return `${LENGTH_WORDS[intent.beats]} ${DENSITY_WORDS[intent.density]}${GRID_WORDS[intent.grid]} ${parts} ${noun}`;
}

/**
 * One sentence of what was built. Clauses that do not fit are left out, the least telling first
 * (feel, then moves, then motion); the ending is always told. A description with nothing the
 * describer knows says so.
 */
export function fillBlurb(intent: FillIntent, understood: boolean): string {
  const head = understood
    ? fillNoun(intent)
    : `Nothing I know in that, so a ${fillNoun(intent).toLowerCase()}`;
  // A swell alone is told by its noun: no motion or moves beside it.
  const swellOnly = !partWords(intent);
  const optional = swellOnly
    ? feelWords(intent)
    : [...motionWords(intent), ...intent.moves.map((m) => MOVE_WORDS[m]), ...feelWords(intent)];
  const endings = endingWords(intent);
  for (let keep = optional.length; keep >= 0; keep--) {
    const sentence = [head, ...optional.slice(0, keep), ...endings].join(", ") + ".";
    if (sentence.length <= BLURB_CHARS) return sentence;
  }
  return (head.slice(0, BLURB_CHARS - 1) + ".").replace(/\s+\.$/, ".");
}
