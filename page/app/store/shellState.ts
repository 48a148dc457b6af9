/**
 * The shell's own state, page-wide: the latest loop handed to the main screen, the one-line
 * status message, which view the body shows, the theme, whether the tour is open and the
 * current export. Each is a signal so that only the views reading it re-render.
 */
import { signal } from "@preact/signals";
import type { LoopSource } from "../../engine/intake/loopSource.ts";
import type { ExportFile } from "../shell/chrome.ts";
import { DEFAULT_THEME, type ThemeKey } from "../shell/themes.ts";

/** "fills": the fill designer; "korvex": the library browser over the body. */
export type ShellView = "fills" | "korvex";

export const INITIAL_STATUS = "loading a starter loop…";

/** The latest loop handed over; null before the first. */
export const loopSource = signal<LoopSource | null>(null);
/** The shell's status message (shown only as `shellHint` allows). */
export const shellStatus = signal<string>(INITIAL_STATUS);
export const shellView = signal<ShellView>("fills");
/** Set at start from storage; `chooseTheme` keeps the document and storage in step. */
export const themeKey = signal<ThemeKey>(DEFAULT_THEME);
export const tourOpen = signal<boolean>(false);
/** The export the screen last reported; null when there is none. */
export const currentExport = signal<ExportFile | null>(null);
