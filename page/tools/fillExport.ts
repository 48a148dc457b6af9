/**
 * What the command-line tools share for exporting fills: reading the export options, loading a
 * loop and analysing its chosen bar as the page does, and the bytes the page's export writes for
 * a fill rendered on that bar (the WAV of the phrase or the fill, or the MIDI file).
 */
import { writeFileSync } from "node:fs";
import { basename } from "node:path";
import type { AudioData } from "../engine/core/audioData.ts";
import { assemblePhrase, cutBuffer } from "../engine/render/assemblePhrase.ts";
import { barBuffer, barCount, barLengthSec } from "../engine/analysis/bars.ts";
import { analyseBar } from "../engine/analysis/detectHits.ts";
import {
  DEFAULT_DRUM_MAP_ID,
  drumMaps,
  findDrumMap,
  type DrumMap,
} from "../engine/export/drumMaps.ts";
import { exportMidi, type ExportScope } from "../engine/export/exportMidi.ts";
import { midiTrackName } from "../engine/export/exportName.ts";
import { buildFill } from "../engine/render/buildFills.ts";
import type { FillRender, FillSpec } from "../engine/render/fillTypes.ts";
import type { BarAnalysis } from "../engine/core/hit.ts";
import {
  DEFAULT_TEMPO,
  estimateTempo,
  MAX_TEMPO,
  MIN_TEMPO,
  tempoFromFileName,
} from "../engine/analysis/tempo.ts";
import { writeWav, type WavBitDepth } from "../engine/export/wavWriter.ts";
import type { RateSetting } from "../engine/intake/sourceRate.ts";
import { loadAudioFile, numberOption, PAGE_RATE_SETTING, rateOption, ToolError } from "./cli.ts";

export type ExportFormat = "wav" | "midi";

/** A value from a fixed list, or a `ToolError` naming the option. */
export function choice<T extends string | number>(
  value: T,
  allowed: readonly T[],
  what: string,
): T {
  if (!allowed.includes(value)) throw new ToolError(`${what} must be one of ${allowed.join(", ")}`);
  return value;
}

export interface ExportOptions {
  format: ExportFormat;
  bits: WavBitDepth;
  map: DrumMap;
  /** The typed tempo, or undefined to take it from the file name or the audio. */
  bpm: number | undefined;
  /** The chosen bar, counted from 1. */
  barNumber: number;
  /** The export rate setting the file is decoded under. */
  rate: RateSetting;
}

/** Reads `--format`, `--bits`, `--map`, `--bpm`, `--bar` and `--rate` with the page's defaults. */
export function readExportOptions(options: Record<string, string>): ExportOptions {
  const format = choice((options.format ?? "wav") as ExportFormat, ["wav", "midi"], "--format");
  const bits = choice((numberOption(options, "bits") ?? 24) as WavBitDepth, [16, 24, 32], "--bits");
  const map = findDrumMap(options.map ?? DEFAULT_DRUM_MAP_ID);
  if (!map) {
    throw new ToolError(`unknown map "${options.map}": ${drumMaps.map((m) => m.id).join(", ")}`);
  }
  const bpm = numberOption(options, "bpm");
  if (bpm !== undefined && !(bpm >= MIN_TEMPO && bpm <= MAX_TEMPO)) {
    throw new ToolError(`--bpm must lie in ${MIN_TEMPO}..${MAX_TEMPO}`);
  }
  const barNumber = numberOption(options, "bar") ?? 1;
  return { format, bits, map, bpm, barNumber, rate: rateOption(options) };
}

/** A loop decoded as the page decodes it, with its chosen bar analysed. */
export interface LoopBar {
  /** The file's name, as the page names a dropped loop. */
  loopName: string;
  bpm: number;
  bars: number;
  barNumber: number;
  bar: AudioData;
  analysis: BarAnalysis;
}

/**
 * Loads the file at the working rate of the rate setting (the page's default 48000: 48 kHz, or
 * the file's own rate when lower); the tempo is the typed one, else the file name's, else the
 * estimate, else the default. A bar number outside the loop is a `ToolError`.
 */
export async function loadLoopBar(
  file: string,
  typedBpm: number | undefined,
  barNumber: number,
  rateSetting: RateSetting = PAGE_RATE_SETTING,
): Promise<LoopBar> {
  const { audio } = await loadAudioFile(file, rateSetting);
  const loopName = basename(file);
  const bpm = typedBpm ?? tempoFromFileName(loopName) ?? estimateTempo(audio) ?? DEFAULT_TEMPO;
  const barSec = barLengthSec(bpm);
  const bars = barCount(audio.duration, barSec);
  if (!Number.isInteger(barNumber) || barNumber < 1 || barNumber > bars) {
    throw new ToolError(`--bar must be a whole number from 1 to ${bars}`);
  }
  const bar = barBuffer(audio, barNumber - 1, barSec);
  return { loopName, bpm, bars, barNumber, bar, analysis: analyseBar(bar, bpm) };
}

/**
 * The WAV the page exports for a rendered fill: the two-bar phrase, or the fill alone from its
 * start with its tail.
 */
export function exportedWav(
  bar: AudioData,
  final: AudioData,
  plan: FillRender,
  scope: ExportScope,
  bits: WavBitDepth,
): Uint8Array {
  const audio =
    scope === "phrase"
      ? cutBuffer(assemblePhrase(bar, final, plan), 0, plan.totalSec)
      : cutBuffer(final, plan.fillStart, final.duration);
  return writeWav(audio, bits);
}

/** The MIDI file the page exports for a planned fill, its track named after loop and fill. */
export function exportedMidi(
  loop: LoopBar,
  plan: FillRender,
  map: DrumMap,
  scope: ExportScope,
): Uint8Array {
  return exportMidi(
    loop.analysis,
    plan,
    map,
    midiTrackName(loop.loopName, plan.style.label),
    scope,
  );
}

/** The export options one fill's export reads, beside the tool's own. */
export const FILL_EXPORT_OPTIONS = ["bpm", "bar", "scope", "out", "bits", "midi", "map", "rate"];

/**
 * Builds one fill on the chosen bar of the loop `file` and writes what the page's export would:
 * `--out` a WAV of `--scope` (the phrase, or the fill alone with its tail), `--midi` the MIDI file
 * of that scope on `--map`. Returns one summary line naming the fill as `name`.
 */
export async function exportFillOnLoop(
  file: string,
  spec: FillSpec,
  name: string,
  options: Record<string, string>,
): Promise<string> {
  if (!options.out && !options.midi) {
    throw new ToolError("give --out OUT.wav, --midi OUT.mid or both");
  }
  const scope = choice((options.scope ?? "phrase") as ExportScope, ["phrase", "fill"], "--scope");
  const settings = readExportOptions(options);
  const loop = await loadLoopBar(file, settings.bpm, settings.barNumber, settings.rate);
  const built = buildFill(loop.bar, loop.analysis, spec);
  const plan = built.phrase;
  if (options.out) {
    writeOutput(options.out, exportedWav(loop.bar, built.final, plan, scope, settings.bits));
  }
  if (options.midi) writeOutput(options.midi, exportedMidi(loop, plan, settings.map, scope));
  return (
    `${name} on bar ${loop.barNumber} of ${loop.bars} at ${loop.bpm} BPM: ` +
    `${loop.analysis.onsets.length} hits, ${plan.hits.length} steps, ` +
    `fill from ${plan.fillStart.toFixed(3)} s (${scope})`
  );
}

/** Writes a file; a failure is a `ToolError` naming the path. */
export function writeOutput(path: string, bytes: Uint8Array): void {
  try {
    writeFileSync(path, bytes);
  } catch (error) {
    throw new ToolError(
      `cannot write ${path}: ${(error as NodeJS.ErrnoException).code ?? "error"}`,
    );
  }
}
