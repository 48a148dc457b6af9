/**
 * The shell's own state: the latest loop handed to the main screen, the one-line status
 * message, which view the body shows, the theme, whether the tour is open and the current
 * export. Each is a signal so that only the views reading it re-render.
 */
import { signal } from "@preact/signals";
import type { LoopSource } from "../../engine/intake/loopSource.ts";
import type { SessionRestore } from "../session/sessionRestore.ts";
import type { ExportFile } from "../shell/chrome.ts";
import { DEFAULT_THEME, type ThemeKey } from "../shell/themes.ts";

/** "fills": the fill designer; "korvex": the library browser over the body. */
export type ShellView = "fills" | "korvex";

export const INITIAL_STATUS = "loading a starter loop…";

export function createShellStore() {
  return {
    /** The latest loop handed over; null before the first. */
    loopSource: signal<LoopSource | null>(null),
    /** The shell's status message (shown only as `shellHint` allows). */
    status: signal<string>(INITIAL_STATUS),
    view: signal<ShellView>("fills"),
    /** Set at start from storage and the query; the theme action keeps document and storage in step. */
    themeKey: signal<ThemeKey>(DEFAULT_THEME),
    tourOpen: signal<boolean>(false),
    /** The export the screen last reported; null when there is none. */
    currentExport: signal<ExportFile | null>(null),
    /** The session being restored from the project; null when none is (nothing is held back). */
    restore: signal<SessionRestore | null>(null),
    /** The native side has answered "ready" with its restore offer: the session may be sent. */
    sessionOffered: signal<boolean>(false),
  };
}

export type ShellStore = ReturnType<typeof createShellStore>;
