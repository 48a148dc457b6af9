/**
 * Shared plumbing of the command-line tools: argument parsing, loading and decoding an audio file
 * in node the way the page loads a user file, and one-line failures (no stack traces).
 */
import { readFileSync } from "node:fs";
import type { AudioData } from "../engine/core/audioData.ts";
import { decodeLoop } from "../engine/intake/decodeLoop.ts";
import { NODE_DECODABLE_FORMATS, nodeAudioPlatform } from "../engine/platform/nodeAudioPlatform.ts";
import { sniffSourceRate, workingRate, type RateSetting } from "../engine/intake/sourceRate.ts";

/**
 * The page's default export rate setting. A dropped or opened file is decoded at its working
 * rate: 48 kHz, or the file's own rate when that is lower (48 kHz when the file states none).
 */
export const PAGE_RATE_SETTING: RateSetting = 48000;
const RATE_SETTINGS: readonly RateSetting[] = ["source", 44100, 48000, 88200, 96000];

/** Thrown by the helpers below for any user-facing failure; `runTool` prints its message. */
export class ToolError extends Error {}

/** Prints one line to stderr and exits with status 1. */
export function fail(message: string): never {
  process.stderr.write(`${message}\n`);
  process.exit(1);
}

export interface ParsedArgs {
  /** Arguments that are not options, in order. */
  positional: string[];
  /** `--name value` options by name (without the dashes); `--flag` alone maps to "true". */
  options: Record<string, string>;
}

/**
 * Parses `args` (without the node and script paths). `valued` lists the options that take a
 * value; any other `--name` is a flag. Unknown options and missing values are `ToolError`s.
 */
export function parseArgs(
  args: readonly string[],
  valued: readonly string[],
  flags: readonly string[] = [],
): ParsedArgs {
  const parsed: ParsedArgs = { positional: [], options: {} };
  for (let i = 0; i < args.length; i++) {
    const arg = args[i];
    if (!arg.startsWith("--") || arg === "--") {
      if (arg !== "--") parsed.positional.push(arg);
      continue;
    }
    const [name, inline] = arg.slice(2).split("=", 2) as [string, string | undefined];
    if (valued.includes(name)) {
      const value = inline ?? args[++i];
      if (value === undefined) throw new ToolError(`--${name} needs a value`);
      parsed.options[name] = value;
    } else if (flags.includes(name)) {
      parsed.options[name] = "true";
    } else {
      throw new ToolError(`unknown option --${name}`);
    }
  }
  return parsed;
}

/** A finite number from an option's text, or a `ToolError` naming the option. */
export function numberOption(options: Record<string, string>, name: string): number | undefined {
  const text = options[name];
  if (text === undefined) return undefined;
  const value = Number(text);
  if (text.trim() === "" || !Number.isFinite(value)) {
    throw new ToolError(`--${name} must be a number, not "${text}"`);
  }
  return value;
}

/** `--rate` as the page's export rate setting ("source" or a rate in Hz); the page's default. */
export function rateOption(options: Record<string, string>): RateSetting {
  const text = options.rate;
  if (text === undefined) return PAGE_RATE_SETTING;
  const setting = (text === "source" ? text : Number(text)) as RateSetting;
  if (!RATE_SETTINGS.includes(setting)) {
    throw new ToolError(`--rate must be one of ${RATE_SETTINGS.join(", ")}`);
  }
  return setting;
}

export interface LoadedAudio {
  audio: AudioData;
  /** The rate the file states, or null. */
  sourceRateHz: number | null;
}

/**
 * Reads and decodes a file as the page decodes a dropped file: sniff its source rate, decode at
 * the working rate of `rateSetting` (default the page's 48000). WAV, AIFF, FLAC, MP3 (gapless)
 * and Ogg Vorbis are read. Unreadable or undecodable files are `ToolError`s.
 */
export async function loadAudioFile(
  path: string,
  rateSetting: RateSetting = PAGE_RATE_SETTING,
): Promise<LoadedAudio> {
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(readFileSync(path));
  } catch (error) {
    throw new ToolError(`cannot read ${path}: ${(error as NodeJS.ErrnoException).code ?? "error"}`);
  }
  const sourceRateHz = sniffSourceRate(bytes);
  // The decode retry and the WebAssembly decoders report on the console; the tool reports once.
  const { warn, error: logError } = console;
  console.warn = () => undefined;
  console.error = () => undefined;
  try {
    const audio = await decodeLoop(
      nodeAudioPlatform,
      bytes,
      workingRate(rateSetting, sourceRateHz),
    );
    if (audio.length === 0) throw new ToolError(`${path} holds no audio`);
    return { audio, sourceRateHz };
  } catch (error) {
    if (error instanceof ToolError) throw error;
    throw new ToolError(`cannot decode ${path}: not a readable ${NODE_DECODABLE_FORMATS} file`);
  } finally {
    console.warn = warn;
    console.error = logError;
  }
}

/**
 * Runs a tool's main function: a `ToolError` becomes its message on one line, any other failure
 * one line with the error's message; the exit status is then 1.
 */
export function runTool(main: () => Promise<void> | void): void {
  Promise.resolve()
    .then(main)
    .catch((error: unknown) => {
      if (error instanceof ToolError) fail(error.message);
      fail(`error: ${error instanceof Error ? error.message : String(error)}`);
    });
}
