/**
 * Prints a loop's analysis as JSON: the rate it was worked at, its tempo (from --bpm, the file
 * name or the estimate), the bar count and the chosen bar's hits.
 *
 *   npm run analyse -- FILE [--bpm X] [--bar N] [--rate source|44100|48000|88200|96000]
 */
import { basename } from "node:path";
import { pathToFileURL } from "node:url";
import { barBuffer, barCount, barLengthSec } from "../engine/analysis/bars.ts";
import { analyseBar } from "../engine/analysis/detectHits.ts";
import { DEFAULT_TEMPO, estimateTempo, tempoFromFileName } from "../engine/analysis/tempo.ts";
import type { VoiceBand } from "../engine/core/hit.ts";
import { loadAudioFile, numberOption, parseArgs, rateOption, runTool, ToolError } from "./cli.ts";

const USAGE = "usage: npm run analyse -- FILE [--bpm X] [--bar N] [--rate source|HZ]";

/** One detected hit as printed: seconds into the bar, rounded to 0.1 ms. */
export interface ReportedHit {
  time: number;
  band: VoiceBand;
  voices: VoiceBand[];
  vels: Partial<Record<VoiceBand, number>>;
  velocity: number;
}

export interface AnalysisReport {
  file: string;
  /** The working rate the file was decoded at (Hz). */
  sampleRate: number;
  /** The rate the file states, or null. */
  sourceRate: number | null;
  channels: number;
  durationSec: number;
  bpm: number;
  /** The tempo was neither typed nor in the file name. */
  estimated: boolean;
  bars: number;
  /** The analysed bar, counted from 1. */
  bar: number;
  hits: ReportedHit[];
}

const round = (v: number, places: number) => Math.round(v * 10 ** places) / 10 ** places;

/** Analyses for the tool's arguments (without the node and script paths). */
export async function analyse(args: readonly string[]): Promise<AnalysisReport> {
  const { positional, options } = parseArgs(args, ["bpm", "bar", "rate"]);
  if (positional.length !== 1) throw new ToolError(USAGE);
  const path = positional[0];
  const typedBpm = numberOption(options, "bpm");
  if (typedBpm !== undefined && !(typedBpm > 0)) throw new ToolError("--bpm must be above 0");
  const barNumber = numberOption(options, "bar") ?? 1;
  if (!Number.isInteger(barNumber) || barNumber < 1) throw new ToolError("--bar must be 1 or more");
  const rate = rateOption(options);

  const { audio, sourceRateHz } = await loadAudioFile(path, rate);
  const named = tempoFromFileName(basename(path));
  const bpm = typedBpm ?? named ?? estimateTempo(audio) ?? DEFAULT_TEMPO;
  const barSec = barLengthSec(bpm);
  const bars = barCount(audio.duration, barSec);
  const chosen = Math.min(barNumber, bars) - 1;
  const analysis = analyseBar(barBuffer(audio, chosen, barSec), bpm);
  return {
    file: basename(path),
    sampleRate: audio.sampleRate,
    sourceRate: sourceRateHz,
    channels: audio.numberOfChannels,
    durationSec: round(audio.duration, 4),
    bpm,
    estimated: typedBpm === undefined && named === null,
    bars,
    bar: chosen + 1,
    hits: analysis.onsets.map((hit) => ({
      time: round(hit.time, 4),
      band: hit.band,
      voices: hit.voices,
      vels: hit.vels,
      velocity: hit.velocity,
    })),
  };
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  runTool(async () => {
    process.stdout.write(`${JSON.stringify(await analyse(process.argv.slice(2)), null, 2)}\n`);
  });
}
