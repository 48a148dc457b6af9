/**
 * The settings a start begins with, from storage and the page's query parameters (read once):
 * `theme` (a theme key) is applied and stored for later starts; `tour` equal to "0" stores the
 * tour as seen, so the tour never opens.
 */
import { markFirst } from "../../engine/core/stageMarks.ts";
import { STORAGE_KEYS, readStored, writeStored } from "./storage.ts";
import { isThemeKey, storedTheme, type ThemeKey } from "./themes.ts";

export interface StartupSettings {
  readonly theme: ThemeKey;
  /** The tour opens at start until it has been closed or suppressed once. */
  readonly tourOpen: boolean;
}

/**
 * Reads the query (`location.search` form, with or without "?"), stores what it asks to, and
 * answers the start's settings. An unknown theme key in the query is ignored. Where storage is
 * unavailable the query still applies to this start.
 */
export function readStartupSettings(search: string): StartupSettings {
  // The page's modules have been evaluated: the start-up code begins here.
  markFirst("script-run");
  const query = new URLSearchParams(search);
  const queryTheme = query.get("theme");
  const suppressTour = query.get("tour") === "0";
  if (isThemeKey(queryTheme)) writeStored(STORAGE_KEYS.theme, queryTheme);
  if (suppressTour) writeStored(STORAGE_KEYS.tour, "1");
  return {
    theme: isThemeKey(queryTheme) ? queryTheme : storedTheme(),
    tourOpen: !suppressTour && readStored(STORAGE_KEYS.tour) === null,
  };
}
