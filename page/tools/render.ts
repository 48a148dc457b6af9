/**
 * Renders one fill on a loop and writes what the page would export: the phrase (or the fill
 * alone) as a WAV file and, when asked, as a standard MIDI file on a drum map.
 *
 *   npm run render -- FILE --fill ID [--bpm X] [--bar N] [--scope phrase|fill]
 *                     [--out OUT.wav] [--bits 16|24|32] [--midi OUT.mid] [--map ID]
 */
import { writeFileSync } from "node:fs";
import { basename } from "node:path";
import { cutBuffer, assemblePhrase } from "../engine/assemblePhrase.ts";
import { barBuffer, barCount, barLengthSec } from "../engine/bars.ts";
import { buildFill } from "../engine/buildFills.ts";
import { analyseBar } from "../engine/detectHits.ts";
import { DEFAULT_DRUM_MAP_ID, drumMaps, findDrumMap } from "../engine/drumMaps.ts";
import { exportMidi, type ExportScope } from "../engine/exportMidi.ts";
import { midiTrackName } from "../engine/exportName.ts";
import { builtInFills, findBuiltInFill } from "../engine/library/builtInFills.ts";
import { DEFAULT_TEMPO, estimateTempo, tempoFromFileName } from "../engine/tempo.ts";
import { writeWav, type WavBitDepth } from "../engine/wavWriter.ts";
import { loadAudioFile, numberOption, parseArgs, runTool, ToolError } from "./cli.ts";

const USAGE =
  "usage: npm run render -- FILE --fill ID [--bpm X] [--bar N] [--scope phrase|fill] " +
  "[--out OUT.wav] [--bits 16|24|32] [--midi OUT.mid] [--map ID]";

/** The page's default export rate: files are worked on at min(48000, their own rate). */
const EXPORT_RATE = 48000;

function choice<T extends string | number>(value: T, allowed: readonly T[], what: string): T {
  if (!allowed.includes(value)) throw new ToolError(`${what} must be one of ${allowed.join(", ")}`);
  return value;
}

function writeOutput(path: string, bytes: Uint8Array): void {
  try {
    writeFileSync(path, bytes);
  } catch (error) {
    throw new ToolError(
      `cannot write ${path}: ${(error as NodeJS.ErrnoException).code ?? "error"}`,
    );
  }
}

async function main(): Promise<void> {
  const { positional, options } = parseArgs(process.argv.slice(2), [
    "fill",
    "bpm",
    "bar",
    "scope",
    "out",
    "bits",
    "midi",
    "map",
  ]);
  const [file] = positional;
  if (!file || positional.length > 1) throw new ToolError(USAGE);
  if (!options.out && !options.midi)
    throw new ToolError("give --out OUT.wav, --midi OUT.mid or both");
  const fillId = options.fill;
  if (!fillId) throw new ToolError(USAGE);
  const spec = findBuiltInFill(fillId);
  if (!spec)
    throw new ToolError(
      `unknown fill "${fillId}" (try ${builtInFills[0].id}, ${builtInFills[1].id}, …)`,
    );
  const map = findDrumMap(options.map ?? DEFAULT_DRUM_MAP_ID);
  if (!map)
    throw new ToolError(`unknown map "${options.map}": ${drumMaps.map((m) => m.id).join(", ")}`);
  const scope = choice((options.scope ?? "phrase") as ExportScope, ["phrase", "fill"], "--scope");
  const bits = choice((numberOption(options, "bits") ?? 24) as WavBitDepth, [16, 24, 32], "--bits");
  const typedBpm = numberOption(options, "bpm");
  if (typedBpm !== undefined && !(typedBpm >= 40 && typedBpm <= 300)) {
    throw new ToolError("--bpm must lie in 40..300");
  }
  const barNumber = numberOption(options, "bar") ?? 1;

  const { audio } = await loadAudioFile(file, EXPORT_RATE);
  const loopName = basename(file);
  const bpm = typedBpm ?? tempoFromFileName(loopName) ?? estimateTempo(audio) ?? DEFAULT_TEMPO;
  const barSec = barLengthSec(bpm);
  const bars = barCount(audio.duration, barSec);
  if (!Number.isInteger(barNumber) || barNumber < 1 || barNumber > bars) {
    throw new ToolError(`--bar must be a whole number from 1 to ${bars}`);
  }
  const bar = barBuffer(audio, barNumber - 1, barSec);
  const analysis = analyseBar(bar, bpm);
  const built = buildFill(bar, analysis, spec);
  const plan = built.phrase;

  if (options.out) {
    const exported =
      scope === "phrase"
        ? cutBuffer(assemblePhrase(bar, built.final, plan), 0, plan.totalSec)
        : cutBuffer(built.final, plan.fillStart, built.final.duration);
    writeOutput(options.out, writeWav(exported, bits));
  }
  if (options.midi) {
    const trackName = midiTrackName(loopName, spec.label);
    writeOutput(options.midi, exportMidi(analysis, plan, map, trackName, scope));
  }
  process.stdout.write(
    `${spec.id} on bar ${barNumber} of ${bars} at ${bpm} BPM: ${analysis.onsets.length} hits, ` +
      `${plan.hits.length} steps, fill from ${plan.fillStart.toFixed(3)} s (${scope})\n`,
  );
}

runTool(main);
