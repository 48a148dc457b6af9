/**
 * The texts the shell derives from its own state for the main screen: where the latest loop came
 * from, and which shell messages reach the hint bar.
 */
import { LIBRARY_LOOP_ID_BASE, type LoopSource } from "../../engine/intake/loopSource.ts";

/** "Starter loop" before any loop, "Starter 3 of 10", "From the Korvex" or "DAW capture". */
export function sourceLabel(source: Pick<LoopSource, "id"> | null, starterCount: number): string {
  if (!source) return "Starter loop";
  if (source.id < 0) return `Starter ${-source.id} of ${starterCount}`;
  if (source.id >= LIBRARY_LOOP_ID_BASE) return "From the Korvex";
  return "DAW capture";
}

/**
 * The shell's status message as the hint bar shows it, or null: only while no capture runs, and
 * only progress ("…" at the end) and failures ("couldn't" at the start, any letter case);
 * success messages stay in the shell.
 */
export function shellHint(status: string, capturing: boolean): string | null {
  if (capturing) return null;
  return status.endsWith("…") || status.toLowerCase().startsWith("couldn't") ? status : null;
}

export const SILENT_HINT =
  "Your DAW has paused this track while stopped — select or record-arm it to hear previews";

/** The paused-track warning while the native side reports a preview that cannot be heard. */
export function silentHint(previewSilent: boolean): string | null {
  return previewSilent ? SILENT_HINT : null;
}
