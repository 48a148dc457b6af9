/**
 * Renders one fill on a loop and writes what the page would export: the phrase (or the fill
 * alone) as a WAV file and, when asked, as a standard MIDI file on a drum map.
 *
 *   npm run render -- FILE --fill ID [--bpm X] [--bar N] [--scope phrase|fill]
 *                     [--out OUT.wav] [--bits 16|24|32] [--midi OUT.mid] [--map ID]
 *                     [--rate source|44100|48000|88200|96000]
 */
import { pathToFileURL } from "node:url";
import { buildFill } from "../engine/render/buildFills.ts";
import type { ExportScope } from "../engine/export/exportMidi.ts";
import { builtInFills, findBuiltInFill } from "../engine/library/builtInFills.ts";
import { parseArgs, runTool, ToolError } from "./cli.ts";
import {
  choice,
  exportedMidi,
  exportedWav,
  loadLoopBar,
  readExportOptions,
  writeOutput,
} from "./fillExport.ts";

const USAGE =
  "usage: npm run render -- FILE --fill ID [--bpm X] [--bar N] [--scope phrase|fill] " +
  "[--out OUT.wav] [--bits 16|24|32] [--midi OUT.mid] [--map ID] [--rate source|HZ]";

/** Renders for the tool's arguments (without the node and script paths); returns a summary line. */
export async function render(args: readonly string[]): Promise<string> {
  const { positional, options } = parseArgs(args, [
    "fill",
    "bpm",
    "bar",
    "scope",
    "out",
    "bits",
    "midi",
    "map",
    "rate",
  ]);
  const [file] = positional;
  if (!file || positional.length > 1 || !options.fill) throw new ToolError(USAGE);
  if (!options.out && !options.midi) {
    throw new ToolError("give --out OUT.wav, --midi OUT.mid or both");
  }
  const spec = findBuiltInFill(options.fill);
  if (!spec) {
    const examples = builtInFills.slice(0, 3).map((fill) => fill.id);
    throw new ToolError(`unknown fill "${options.fill}" (built-in ids: ${examples.join(", ")}, …)`);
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
    `${spec.id} on bar ${loop.barNumber} of ${loop.bars} at ${loop.bpm} BPM: ` +
    `${loop.analysis.onsets.length} hits, ${plan.hits.length} steps, ` +
    `fill from ${plan.fillStart.toFixed(3)} s (${scope})`
  );
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  runTool(async () => {
    process.stdout.write(`${await render(process.argv.slice(2))}\n`);
  });
}
