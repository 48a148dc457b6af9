/**
 * The fill browser's two stored lists in the web view's local storage: the starred built-in
 * fills ("korvex.tamberlo.favstyles") and My Fills, the saved described fills
 * ("korvex.tamberlo.myfills"). Reads never throw and ignore what they cannot use (an unreadable
 * list starts empty, silently); writes never throw (a full or blocked storage keeps the list in
 * memory only).
 */
import {
  parseMyFills,
  parseStarred,
  serializeMyFills,
  serializeStarred,
} from "../../engine/library/storedLists.ts";
import type { DescribedFill } from "../../engine/render/fillTypes.ts";
import { readStored, STORAGE_KEYS, writeStored } from "../shell/storage.ts";

/** The starred built-in fill ids, in starring order; ids no longer built in are dropped. */
export function loadStarred(): string[] {
  try {
    return parseStarred(readStored(STORAGE_KEYS.favStyles));
  } catch {
    return [];
  }
}

export function saveStarred(ids: readonly string[]): void {
  try {
    writeStored(STORAGE_KEYS.favStyles, serializeStarred(ids));
  } catch {
    // The list stays in memory; the next toggle tries again.
  }
}

/** My Fills: the first 60 stored records with an id and a spec, made into described fills. */
export function loadMyFills(): DescribedFill[] {
  try {
    return parseMyFills(readStored(STORAGE_KEYS.myFills));
  } catch {
    return [];
  }
}

/** Writes every saved fill (more than 60 while the page stays open), each as {id, spec}. */
export function saveMyFills(fills: readonly DescribedFill[]): void {
  try {
    writeStored(STORAGE_KEYS.myFills, serializeMyFills(fills));
  } catch {
    // A spec that JSON cannot hold (a cycle) or a full storage: the list stays in memory.
  }
}
