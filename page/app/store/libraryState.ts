/**
 * The fill browser's state, part of the main screen's store: the current page, the stars, My
 * Fills, this session's described fills, the dealt dice roll, and the separate render of the
 * selected described fill with the pictures of described fills rendered so far.
 */
import { signal } from "@preact/signals";
import type {
  BuiltFill,
  DescribedFill,
  FillPageId,
  WaveSummary,
} from "../../engine/render/fillTypes.ts";
import type { DiceRoll } from "../library/diceRoll.ts";
import { loadMyFills, loadStarred } from "../library/libraryStorage.ts";

/** Page ids: 1..5 the family pages, 6 My Fills, 7 Dice Roll. */
export const MY_FILLS_PAGE: FillPageId = 6;
export const DICE_ROLL_PAGE: FillPageId = 7;

export function createLibraryState() {
  return {
    page: signal<FillPageId>(1),
    /** Starred built-in fill ids, in starring order (stored). */
    starred: signal<readonly string[]>(loadStarred()),
    /** My Fills: saved described fills, in starring order (stored). */
    saved: signal<readonly DescribedFill[]>(loadMyFills()),
    /** Described fills made since the page opened, in order of creation (not stored). */
    session: signal<readonly DescribedFill[]>([]),
    /** None until Dice Roll is first clicked. */
    dice: signal<DiceRoll | null>(null),
    /** The selected described fill rendered on the current bar; null while none is. */
    describedRender: signal<BuiltFill | null>(null),
    /** The 64-column picture of every described fill rendered this session, by id. */
    describedWaves: signal<ReadonlyMap<string, WaveSummary>>(new Map()),
  };
}

export type LibraryState = ReturnType<typeof createLibraryState>;

/** A described fill by id: this session's first, then My Fills; null when neither holds it. */
export function findDescribed(
  session: readonly DescribedFill[],
  saved: readonly DescribedFill[],
  id: string,
): DescribedFill | null {
  return session.find((fill) => fill.id === id) ?? saved.find((fill) => fill.id === id) ?? null;
}
