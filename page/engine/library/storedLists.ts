/**
 * The two lists the page keeps in local storage, as text: My Fills (described fills the user
 * starred) and the starred built-in fills. Unreadable text reads as an empty list, silently.
 */
import type { DescribedFill } from "../render/fillTypes.ts";
import { findBuiltInFill } from "./builtInFills.ts";
import { makeDescribedFill } from "./describedFill.ts";

export const MY_FILLS_KEY = "korvex.tamberlo.myfills";
export const STARRED_KEY = "korvex.tamberlo.favstyles";
/** My Fills loaded at start, at most; more can be starred while the page stays open. */
export const MY_FILLS_LOADED = 60;

function parseArray(text: string | null | undefined): unknown[] {
  if (text === null || text === undefined) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value : [];
  } catch {
    return [];
  }
}

/** My Fills from their stored text: records with a non-empty id and a spec, the first 60. */
export function parseMyFills(text: string | null | undefined): DescribedFill[] {
  return parseArray(text)
    .filter(
      (record): record is { id: string; spec: object } =>
        typeof record === "object" &&
        record !== null &&
        typeof (record as { id?: unknown }).id === "string" &&
        (record as { id: string }).id.length > 0 &&
        typeof (record as { spec?: unknown }).spec === "object" &&
        (record as { spec?: unknown }).spec !== null,
    )
    .slice(0, MY_FILLS_LOADED)
    .map((record) => makeDescribedFill(record.id, record.spec));
}

/** The text stored for My Fills: every fill as {id, spec}, its spec exactly as received. */
export function serializeMyFills(fills: readonly DescribedFill[]): string {
  return JSON.stringify(fills.map((fill) => ({ id: fill.id, spec: fill.spec })));
}

/** Starred built-in fill ids from their stored text; ids no longer built in are dropped. */
export function parseStarred(text: string | null | undefined): string[] {
  return parseArray(text).filter(
    (id): id is string => typeof id === "string" && findBuiltInFill(id) !== undefined,
  );
}

/** The text stored for the starred built-in fills. */
export function serializeStarred(ids: readonly string[]): string {
  return JSON.stringify(ids);
}

/** The list with the item removed when present (by `sameAs`), else appended at the end. */
export function toggleStar<T>(
  list: readonly T[],
  item: T,
  sameAs: (a: T, b: T) => boolean = Object.is,
): T[] {
  return list.some((entry) => sameAs(entry, item))
    ? list.filter((entry) => !sameAs(entry, item))
    : [...list, item];
}
