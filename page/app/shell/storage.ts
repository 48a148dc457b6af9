/**
 * The page's settings in the web view's local storage. Every value is a string under one of the
 * keys below. Storage may be missing, refuse access or hold anything: reads then answer the
 * caller's default, writes are skipped, and neither ever throws.
 */

export const STORAGE_KEYS = {
  /** Theme key; "dark" by default. */
  theme: "korvex.theme",
  /** "1" once the tour was closed or suppressed; absent until then (the tour shows). */
  tour: "korvex.tamberlo.tour",
  /** Export settings as JSON. */
  exportSettings: "korvex.tamberlo.export",
  /** JSON list of saved described fills. */
  myFills: "korvex.tamberlo.myfills",
  /** JSON list of starred built-in fill ids. */
  favStyles: "korvex.tamberlo.favstyles",
  /** Output fader position 0..1 as a decimal string. */
  outLevel: "tamberlo-out-level",
  /** "1" or "0"; "1" by default. */
  duck: "tamberlo-duck",
} as const;

export type StorageKey = (typeof STORAGE_KEYS)[keyof typeof STORAGE_KEYS];

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null; // Reading the property itself throws where storage is blocked.
  }
}

/** The stored text, or null when absent or unreadable. */
export function readStored(key: StorageKey): string | null {
  try {
    const value = storage()?.getItem(key);
    return typeof value === "string" ? value : null;
  } catch {
    return null;
  }
}

/** Stores the text; a storage failure (full, blocked, missing) is ignored. */
export function writeStored(key: StorageKey, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // Settings are a convenience; the page carries on with the value in memory.
  }
}

/**
 * The stored JSON value accepted by `accept` (which answers the value to use, or null to
 * refuse it); `fallback` when absent, malformed or refused.
 */
export function readStoredJson<T>(
  key: StorageKey,
  accept: (value: unknown) => T | null,
  fallback: T,
): T {
  const text = readStored(key);
  if (text === null) return fallback;
  try {
    return accept(JSON.parse(text)) ?? fallback;
  } catch {
    return fallback;
  }
}

/** Stores the value as JSON; values JSON cannot hold, and storage failures, are skipped. */
export function writeStoredJson(key: StorageKey, value: unknown): void {
  let text: string | undefined;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  if (text !== undefined) writeStored(key, text);
}

/** A "1"/"0" flag; anything else reads as `fallback`. */
export function readStoredFlag(key: StorageKey, fallback: boolean): boolean {
  const text = readStored(key);
  return text === "1" ? true : text === "0" ? false : fallback;
}

export function writeStoredFlag(key: StorageKey, on: boolean): void {
  writeStored(key, on ? "1" : "0");
}

/** A stored finite number within [min, max]; anything else reads as `fallback`. */
export function readStoredNumber(
  key: StorageKey,
  fallback: number,
  min = -Infinity,
  max = Infinity,
): number {
  const text = readStored(key);
  if (text === null || text.trim() === "") return fallback;
  const value = Number(text);
  return Number.isFinite(value) && value >= min && value <= max ? value : fallback;
}
