/**
 * Prints a loop's analysis as JSON: its tempo (from --bpm, the file name or the estimate), the
 * bar count and the chosen bar's hits. Usage: npm run analyse -- FILE [--bpm X] [--bar N]
 */
import { basename } from "node:path";
import { barBuffer, barCount, barLengthSec } from "../engine/analysis/bars.ts";
import { analyseBar } from "../engine/analysis/detectHits.ts";
import { DEFAULT_TEMPO, estimateTempo, tempoFromFileName } from "../engine/analysis/tempo.ts";
import { loadAudioFile, numberOption, parseArgs, runTool, ToolError } from "./cli.ts";

runTool(async () => {
  const { positional, options } = parseArgs(process.argv.slice(2), ["bpm", "bar"]);
  if (positional.length !== 1) throw new ToolError("usage: analyse FILE [--bpm X] [--bar N]");
  const path = positional[0];
  const typedBpm = numberOption(options, "bpm");
  if (typedBpm !== undefined && !(typedBpm > 0)) throw new ToolError("--bpm must be above 0");
  const barNumber = numberOption(options, "bar") ?? 1;
  if (!Number.isInteger(barNumber) || barNumber < 1) throw new ToolError("--bar must be 1 or more");

  const { audio, sourceRateHz } = await loadAudioFile(path);
  const named = tempoFromFileName(basename(path));
  const estimate = typedBpm ?? named ?? estimateTempo(audio);
  const bpm = estimate ?? DEFAULT_TEMPO;
  const estimated = typedBpm === undefined && named === null;

  const barSec = barLengthSec(bpm);
  const bars = barCount(audio.duration, barSec);
  const chosen = Math.min(barNumber, bars) - 1;
  const analysis = analyseBar(barBuffer(audio, chosen, barSec), bpm);
  const round = (v: number, places: number) => Math.round(v * 10 ** places) / 10 ** places;
  const report = {
    file: basename(path),
    sampleRate: audio.sampleRate,
    sourceRate: sourceRateHz,
    channels: audio.numberOfChannels,
    durationSec: round(audio.duration, 4),
    bpm,
    estimated,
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
  process.stdout.write(`${JSON.stringify(report, null, 2)}\n`);
});
