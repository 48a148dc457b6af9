/**
 * What a fill pack holds: the fills in library order (the built-in fills page by page, then My
 * Fills' described fills), each file named as the single export names it with its number in
 * front so the folder sorts like the pads, the folder's name, and the notes file that lists the
 * loop, its tempo and bar, the export settings and every fill's name and blurb.
 */
import { cleanExportText, exportBaseName, exportFileName } from "../../engine/export/exportName.ts";
import type { ExportScope } from "../../engine/export/exportMidi.ts";
import type { ExportFormat } from "../../engine/export/exportFile.ts";
import type { WavBitDepth } from "../../engine/export/wavWriter.ts";
import type { FillSpec } from "../../engine/render/fillTypes.ts";
import { BIT_DEPTH_TEXTS, rateText } from "./exportTexts.ts";

/** The notes file's name: it sorts after the numbered fills. */
export const PACK_NOTES_NAME = "About this pack.txt";

/** One fill of a pack and the file it is written as. */
export interface PackEntry {
  readonly style: FillSpec;
  /** "NN <single export name>". */
  readonly fileName: string;
  /** Whether it is one of My Fills' described fills. */
  readonly described: boolean;
}

/** The fills of a pack, numbered in order: the built-in ones, then the described ones. */
export function packEntries(
  loopName: string | null,
  builtIn: readonly FillSpec[],
  described: readonly FillSpec[],
  scope: ExportScope,
  format: ExportFormat,
): PackEntry[] {
  const styles = [
    ...builtIn.map((style) => ({ style, described: false })),
    ...described.map((style) => ({ style, described: true })),
  ];
  const width = Math.max(2, String(styles.length).length);
  return styles.map(({ style, described: isDescribed }, i) => ({
    style,
    described: isDescribed,
    fileName: `${String(i + 1).padStart(width, "0")} ${exportFileName(loopName, style.label, scope, format)}`,
  }));
}

/** The pack's folder: the loop's cleaned name and " — pack". */
export function packFolderName(loopName: string | null): string {
  return `${cleanExportText(exportBaseName(loopName))} — pack`;
}

/** What the notes file says about the loop and the settings. */
export interface PackFacts {
  readonly loopName: string | null;
  readonly bpm: number;
  /** 1-based. */
  readonly bar: number;
  readonly bars: number;
  readonly format: ExportFormat;
  readonly scope: ExportScope;
  readonly rateHz: number;
  readonly bitDepth: WavBitDepth;
  /** The drum map's full label. */
  readonly mapLabel: string;
  /** Whether the level lane shapes the files. */
  readonly levelLane: boolean;
}

/** The settings in one line: "WAV, 24-bit, 48 kHz, whole phrase". */
export function packSettingsLine(facts: PackFacts): string {
  const scope = facts.scope === "fill" ? "fill only" : "whole phrase";
  const kind =
    facts.format === "midi"
      ? `MIDI, channel 10, ${facts.mapLabel} map`
      : `WAV, ${BIT_DEPTH_TEXTS[facts.bitDepth].label}, ${rateText(facts.rateHz)}`;
  return `${kind}, ${scope}${facts.levelLane ? ", level lane applied" : ""}`;
}

/** The notes file's text (lines ending in "\n"). */
export function packNotes(facts: PackFacts, entries: readonly PackEntry[]): string {
  const bpm = Math.round(facts.bpm * 100) / 100;
  const lines = [
    "Tamberlo fill pack",
    "",
    `Loop: ${facts.loopName ?? "Loop"}`,
    `Tempo: ${bpm} BPM`,
    `Bar: ${facts.bar} of ${facts.bars}`,
    `Settings: ${packSettingsLine(facts)}`,
    `Fills: ${entries.length}`,
    "",
    ...entries.flatMap((entry) => [
      entry.fileName,
      `    ${entry.style.label}${entry.described ? " (My Fills)" : ""}: ${entry.style.blurb}`,
    ]),
  ];
  return `${lines.join("\n")}\n`;
}
