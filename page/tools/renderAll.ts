/**
 * The batch export: every built-in fill rendered on one bar of a loop, each written into a folder
 * as the page would export it, the two-bar phrase as WAV or MIDI, under the export file name.
 *
 *   npm run render-all -- FILE --out DIR [--format wav|midi] [--bits 16|24|32] [--map ID]
 *                        [--bpm X] [--bar N] [--rate source|44100|48000|88200|96000]
 */
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { buildFill } from "../engine/render/buildFills.ts";
import { exportFileName } from "../engine/export/exportName.ts";
import { builtInFills } from "../engine/library/builtInFills.ts";
import { planFill } from "../engine/render/planFill.ts";
import { parseArgs, runTool, ToolError } from "./cli.ts";
import {
  exportedMidi,
  exportedWav,
  loadLoopBar,
  readExportOptions,
  writeOutput,
} from "./fillExport.ts";

const USAGE =
  "usage: npm run render-all -- FILE --out DIR [--format wav|midi] [--bits 16|24|32] " +
  "[--map ID] [--bpm X] [--bar N] [--rate source|HZ]";

export interface RenderAllResult {
  /** The files written, in library order. */
  paths: string[];
  /** One line about the loop and the run. */
  summary: string;
}

/** Runs the batch export for the tool's arguments (without the node and script paths). */
export async function renderAll(args: readonly string[]): Promise<RenderAllResult> {
  const { positional, options } = parseArgs(args, [
    "out",
    "format",
    "bits",
    "map",
    "bpm",
    "bar",
    "rate",
  ]);
  const [file] = positional;
  if (!file || positional.length > 1 || !options.out) throw new ToolError(USAGE);
  const settings = readExportOptions(options);
  const loop = await loadLoopBar(file, settings.bpm, settings.barNumber, settings.rate);

  const names = builtInFills.map((spec) =>
    exportFileName(loop.loopName, spec.label, "phrase", settings.format),
  );
  const clash = names.find((name, i) => names.indexOf(name) !== i);
  if (clash) throw new ToolError(`two fills would both be written as "${clash}"`);
  try {
    mkdirSync(options.out, { recursive: true });
  } catch (error) {
    throw new ToolError(
      `cannot make ${options.out}: ${(error as NodeJS.ErrnoException).code ?? "error"}`,
    );
  }

  const paths = builtInFills.map((spec, i) => {
    const path = join(options.out, names[i]);
    if (settings.format === "midi") {
      const plan = planFill(loop.analysis, spec, loop.bar);
      writeOutput(path, exportedMidi(loop, plan, settings.map, "phrase"));
    } else {
      const built = buildFill(loop.bar, loop.analysis, spec);
      writeOutput(path, exportedWav(loop.bar, built.final, built.phrase, "phrase", settings.bits));
    }
    return path;
  });
  const summary =
    `${paths.length} fills on bar ${loop.barNumber} of ${loop.bars} at ${loop.bpm} BPM ` +
    `(${loop.analysis.onsets.length} hits) written to ${options.out}`;
  return { paths, summary };
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  runTool(async () => {
    const { summary } = await renderAll(process.argv.slice(2));
    process.stdout.write(`${summary}\n`);
  });
}
