/**
 * Names of exported files and of the MIDI track: the loop name without its extension and the fill
 * label, cleaned to letters, digits, underscores, hyphens and spaces.
 */
import type { ExportScope } from "./exportMidi.ts";

/** Stands in for a loop without a name and for text that cleans away entirely. */
const FALLBACK_NAME = "Loop";

/** The loop name without a final extension ("My Loop.take.wav" → "My Loop.take"). */
export function exportBaseName(loopName: string | null | undefined): string {
  if (!loopName) return FALLBACK_NAME;
  return loopName.replace(/\.[^.]+$/, "");
}

/** Only ASCII letters, digits, "_", "-" and spaces, trimmed; "Loop" when nothing is left. */
export function cleanExportText(text: string): string {
  return text.replace(/[^A-Za-z0-9_\- ]/g, "").trim() || FALLBACK_NAME;
}

/** "<base> - <fill label>[ (fill)].<mid|wav>". */
export function exportFileName(
  loopName: string | null | undefined,
  fillLabel: string,
  scope: ExportScope,
  format: "wav" | "midi",
): string {
  const base = cleanExportText(exportBaseName(loopName));
  const suffix = scope === "fill" ? " (fill)" : "";
  return `${base} - ${cleanExportText(fillLabel)}${suffix}.${format === "midi" ? "mid" : "wav"}`;
}

/** The MIDI track name: the cleaned base, " — " and the fill label as it is. */
export function midiTrackName(loopName: string | null | undefined, fillLabel: string): string {
  return `${cleanExportText(exportBaseName(loopName))} — ${fillLabel}`;
}
