/**
 * The Dice Roll page: three groups of six built-in fills dealt at random, each from its own
 * pages (the kit pages, the recording pages, the legends page).
 */
import { builtInFills } from "../../engine/library/builtInFills.ts";
import { fillFamilies } from "../../engine/library/fillFamilies.ts";
import type { FillPageId } from "../../engine/render/fillTypes.ts";

export interface DiceGroup {
  readonly key: "drummer" | "producer" | "legends";
  readonly heading: string;
  readonly hint: string;
  readonly pages: readonly FillPageId[];
}

export const DICE_GROUPS: readonly DiceGroup[] = [
  { key: "drummer", heading: "Drummer", hint: "Six from the kit pages", pages: [1, 3] },
  { key: "producer", heading: "Producer", hint: "Six done to the recording", pages: [2, 4] },
  { key: "legends", heading: "Legends", hint: "Six signature moves", pages: [5] },
];

/** Fills dealt per group. */
export const DICE_GROUP_SIZE = 6;

/** One dealt roll: six fill ids for each group, in `DICE_GROUPS` order. */
export type DiceRoll = readonly (readonly string[])[];

/** Fisher–Yates: every order equally likely given uniform `random` values in 0..1. */
export function shuffle<T>(items: readonly T[], random: () => number): T[] {
  const out = [...items];
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.min(i, Math.floor(random() * (i + 1)));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

/** The ids of every built-in fill whose family lies on one of `pages`, in library order. */
export function fillsOnPages(pages: readonly FillPageId[]): string[] {
  const families = new Set(
    fillFamilies.filter((family) => pages.includes(family.page)).map((family) => family.id),
  );
  return builtInFills.filter((fill) => families.has(fill.family)).map((fill) => fill.id);
}

/** A new roll: each group's fills shuffled, the first six kept. */
export function dealDiceRoll(random: () => number = Math.random): DiceRoll {
  return DICE_GROUPS.map((group) =>
    shuffle(fillsOnPages(group.pages), random).slice(0, DICE_GROUP_SIZE),
  );
}
