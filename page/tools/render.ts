/**
 * Renders one fill on a loop and writes what the page would export: the phrase (or the fill
 * alone) as a WAV file and, when asked, as a standard MIDI file on a drum map.
 *
 *   npm run render -- FILE --fill ID [--bpm X] [--bar N] [--scope phrase|fill]
 *                     [--out OUT.wav] [--bits 16|24|32] [--midi OUT.mid] [--map ID]
 *                     [--rate source|44100|48000|88200|96000]
 */
import { pathToFileURL } from "node:url";
import { builtInFills, findBuiltInFill } from "../engine/library/builtInFills.ts";
import { parseArgs, runTool, ToolError } from "./cli.ts";
import { exportFillOnLoop, FILL_EXPORT_OPTIONS } from "./fillExport.ts";

const USAGE =
  "usage: npm run render -- FILE --fill ID [--bpm X] [--bar N] [--scope phrase|fill] " +
  "[--out OUT.wav] [--bits 16|24|32] [--midi OUT.mid] [--map ID] [--rate source|HZ]";

/** Renders for the tool's arguments (without the node and script paths); returns a summary line. */
export async function render(args: readonly string[]): Promise<string> {
  const { positional, options } = parseArgs(args, ["fill", ...FILL_EXPORT_OPTIONS]);
  const [file] = positional;
  if (!file || positional.length > 1 || !options.fill) throw new ToolError(USAGE);
  const spec = findBuiltInFill(options.fill);
  if (!spec) {
    const examples = builtInFills.slice(0, 3).map((fill) => fill.id);
    throw new ToolError(`unknown fill "${options.fill}" (built-in ids: ${examples.join(", ")}, …)`);
  }
  return exportFillOnLoop(file, spec, spec.id, options);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  runTool(async () => {
    process.stdout.write(`${await render(process.argv.slice(2))}\n`);
  });
}
