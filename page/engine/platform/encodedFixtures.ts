/**
 * Compressed copies of a WAV made at test time with Debian's command-line encoders (lame, flac,
 * oggenc from vorbis-tools), so that decoding can be checked against the WAV they came from.
 * The encoders are run directly (no shell) on paths the tests choose. A missing encoder fails the
 * test that needs it: the project's install step provides them.
 */
import { execFileSync } from "node:child_process";
import { basename, dirname, join } from "node:path";

export type EncodedFormat = "mp3" | "flac" | "ogg";

/** Each encoder's arguments for input and output paths (quiet, high quality, no tags; the MP3 is VBR with a LAME header). */
const ENCODERS: Record<EncodedFormat, (input: string, output: string) => [string, string[]]> = {
  mp3: (input, output) => ["lame", ["--quiet", "--noreplaygain", "-V", "0", input, output]],
  flac: (input, output) => ["flac", ["--silent", "--force", "-o", output, input]],
  ogg: (input, output) => ["oggenc", ["--quiet", "-q", "6", "-o", output, input]],
};

/**
 * Encodes the WAV at `wavPath` into `format` beside it (same name, the format's extension) and
 * returns the new path.
 */
export function encodeWav(wavPath: string, format: EncodedFormat): string {
  const output = join(dirname(wavPath), basename(wavPath).replace(/\.wav$/i, "") + `.${format}`);
  const [command, args] = ENCODERS[format](wavPath, output);
  execFileSync(command, args, { stdio: ["ignore", "ignore", "pipe"] });
  return output;
}
