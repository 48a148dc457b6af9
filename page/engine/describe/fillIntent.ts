/**
 * What a description asks of a fill, before any step is placed: its length, grid, kit parts,
 * motion, feel, density, producer moves and ending. Words give some of it (`IntentEffect`);
 * genres and the describer's defaults fill in the rest (`resolveIntent`).
 */
import type { PartId } from "./kitParts.ts";

/** Slots per beat: 1 quarters, 2 8ths, 3 triplets, 4 16ths, 5 quintuplets, 6 sextuplets, … */
export type Grid = 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8;

/** Which notes carry accents: on the beats, on off-beat 16ths, or none. */
export type AccentPattern = "beats" | "offbeats" | "none";

export type Density = "minimal" | "sparse" | "normal" | "busy" | "chaotic";

/** Done to the recording rather than played. */
export type Move =
  "reverse" | "swell" | "stutter" | "chop" | "tapestop" | "pitchdown" | "pitchup" | "gated";

export type Ending = "crash" | "one" | "kickOnOne";

/** Every choice, resolved. */
export interface FillIntent {
  /** Beats at the end of the bar the fill replaces, 1..4. */
  beats: number;
  grid: Grid;
  /** Kit parts in the order they were named; never empty. */
  parts: PartId[];
  /** Pitch direction around the kit (toms) or of the whole fill. */
  direction: "down" | "up" | null;
  /** Gains rising (building) or falling (fading) through the fill. */
  dynamics: "building" | "fading" | null;
  /** Every slot played, evenly. */
  roll: boolean;
  /** Behind (lazy) or ahead of (pushed) the grid. */
  timing: "lazy" | "pushed" | null;
  swing: boolean;
  /** Half time doubles the spacing, double time halves it. */
  tempoFeel: "half" | "double" | null;
  /** Unaccented notes as ghost notes. */
  ghost: boolean;
  accents: AccentPattern;
  flams: boolean;
  drag: boolean;
  density: Density;
  moves: Move[];
  endings: Ending[];
}

/** The scalar choices, which the first word (or default) to make them keeps. */
type Scalars = Omit<FillIntent, "parts" | "moves" | "endings">;

/** What one word (or genre take) asks for; lists add up, scalars are first come, first kept. */
export interface IntentEffect extends Partial<Scalars> {
  parts?: PartId[];
  /** Parts used only when no word names any. */
  impliedParts?: PartId[];
  moves?: Move[];
  endings?: Ending[];
}

/** Merges effects in order of priority: a field set by an earlier effect is kept. */
export function mergeEffects(effects: readonly IntentEffect[]): IntentEffect {
  const merged: IntentEffect = {};
  const lists = ["parts", "impliedParts", "moves", "endings"] as const;
  for (const effect of effects) {
    for (const [key, value] of Object.entries(effect) as [keyof IntentEffect, unknown][]) {
      if (value === undefined) continue;
      if ((lists as readonly string[]).includes(key)) {
        const list = (merged[key] as unknown[] | undefined) ?? [];
        for (const item of value as unknown[]) if (!list.includes(item)) list.push(item);
        (merged as Record<string, unknown>)[key] = list;
      } else if (!(key in merged)) {
        (merged as Record<string, unknown>)[key] = value;
      }
    }
  }
  return merged;
}

/**
 * Fills the gaps of `primary` from `secondary`: its scalars where `primary` has none, its lists
 * where `primary`'s are missing or empty (a take's parts replace, they do not add up).
 */
export function fillGaps(primary: IntentEffect, secondary: IntentEffect): IntentEffect {
  const merged: IntentEffect = { ...secondary };
  for (const [key, value] of Object.entries(primary) as [keyof IntentEffect, unknown][]) {
    if (value === undefined) continue;
    if (Array.isArray(value) && value.length === 0) continue;
    (merged as Record<string, unknown>)[key] = value;
  }
  return merged;
}

/** The describer's own choices where neither words nor a genre made one. */
const DEFAULTS: FillIntent = {
  beats: 2,
  grid: 4,
  parts: ["snare", "toms"],
  direction: null,
  dynamics: null,
  roll: false,
  timing: null,
  swing: false,
  tempoFeel: null,
  ghost: false,
  accents: "beats",
  flams: false,
  drag: false,
  density: "normal",
  moves: [],
  endings: [],
};

/**
 * The fill asked for: the words' own effects first, then the genre take's, then the defaults.
 * Lists from a lower priority are used only when the higher ones name none; parts implied by a
 * word ("roll" → snare) come after parts named and before a genre's. A genre's direction is
 * for its toms: it is dropped when the fill has none (a word's direction pitches any part).
 */
export function resolveIntent(words: IntentEffect, genre: IntentEffect): FillIntent {
  const named = words.parts?.length ? words.parts : undefined;
  const parts = named ?? words.impliedParts ?? genre.parts ?? genre.impliedParts ?? DEFAULTS.parts;
  const ownDirection = words.direction !== undefined || parts.includes("toms");
  const scalars = fillGaps(words, ownDirection ? genre : { ...genre, direction: undefined });
  return {
    ...DEFAULTS,
    ...(Object.fromEntries(
      Object.entries(scalars).filter(([key]) => key in DEFAULTS && !isList(key)),
    ) as Partial<Scalars>),
    parts: [...parts],
    moves: [...(words.moves?.length ? words.moves : (genre.moves ?? []))],
    endings: [...(words.endings?.length ? words.endings : (genre.endings ?? []))],
  };
}

function isList(key: string): boolean {
  return key === "parts" || key === "impliedParts" || key === "moves" || key === "endings";
}
