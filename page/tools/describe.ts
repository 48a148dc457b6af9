/**
 * Describes a fill in words and prints the described fill the local describer builds (the form the
 * describe service answers); with a loop, also renders that fill on it and writes what the page's
 * export would, as `render` does.
 *
 *   npm run describe -- "TEXT" [--json] [--variation N]
 *                       [FILE [--out OUT.wav] [--midi OUT.mid] [--scope phrase|fill]
 *                        [--bits 16|24|32] [--map ID] [--bpm X] [--bar N] [--rate source|HZ]]
 */
import { pathToFileURL } from "node:url";
import { describeLocally, type LocalSpec } from "../engine/describe/describeLocally.ts";
import { makeDescribedFill } from "../engine/library/describedFill.ts";
import { numberOption, parseArgs, runTool, ToolError } from "./cli.ts";
import { exportFillOnLoop, FILL_EXPORT_OPTIONS } from "./fillExport.ts";

const USAGE =
  'usage: npm run describe -- "TEXT" [--json] [--variation N] ' +
  "[FILE --out OUT.wav|--midi OUT.mid [--scope phrase|fill] [--bits 16|24|32] [--map ID] " +
  "[--bpm X] [--bar N] [--rate source|HZ]]";

/** The id the rendered fill carries (the page gives "custom:" and the time). */
const TOOL_FILL_ID = "custom:describe";

export interface DescribeResult {
  spec: LocalSpec;
  /** The spec as printed: JSON, or a table. */
  text: string;
  /** Printed as JSON (the summary then goes to stderr, leaving stdout to the JSON). */
  json: boolean;
  /** The render's summary line when a loop was given. */
  summary?: string;
}

const fixed = (value: number, width: number, places = 2) => value.toFixed(places).padStart(width);

/** The spec as a title line, its blurb and one row per step. */
export function formatSpec(spec: LocalSpec): string {
  const beats = spec.beats === 1 ? "1 beat" : `${spec.beats} beats`;
  const lines = [
    `${spec.label} (${beats}, ${spec.steps.length} steps)`,
    spec.blurb,
    "   beat  voice  gain  rate  glide  reverse",
    ...spec.steps.map((step) =>
      [
        fixed(step.at, 7, 3),
        ` ${step.voice.padEnd(5)}`,
        fixed(step.gain, 5),
        fixed(step.rate, 5),
        step.rateEnd === undefined ? "       " : fixed(step.rateEnd, 7),
        step.reverse ? "  yes" : "",
      ].join(" "),
    ),
  ];
  return lines.map((line) => line.trimEnd()).join("\n");
}

/** Describes (and renders) for the tool's arguments, without the node and script paths. */
export async function describe(args: readonly string[]): Promise<DescribeResult> {
  const { positional, options } = parseArgs(args, ["variation", ...FILL_EXPORT_OPTIONS], ["json"]);
  const [text, file] = positional;
  if (!text?.trim() || positional.length > 2) throw new ToolError(USAGE);
  const variation = numberOption(options, "variation") ?? 0;
  if (!Number.isInteger(variation) || variation < 0) {
    throw new ToolError("--variation must be a whole number, 0 or more");
  }
  if (!file && (options.out || options.midi)) {
    throw new ToolError("give the loop FILE to render on before --out or --midi");
  }
  const { spec } = describeLocally(text, variation);
  const json = options.json === "true";
  const printed = json ? JSON.stringify(spec, null, 2) : formatSpec(spec);
  if (!file) return { spec, text: printed, json };
  const fill = makeDescribedFill(TOOL_FILL_ID, spec).style;
  const summary = await exportFillOnLoop(file, fill, `"${spec.label}"`, options);
  return { spec, text: printed, json, summary };
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  runTool(async () => {
    const { text, json, summary } = await describe(process.argv.slice(2));
    process.stdout.write(`${text}\n`);
    if (summary) (json ? process.stderr : process.stdout).write(`${summary}\n`);
  });
}
