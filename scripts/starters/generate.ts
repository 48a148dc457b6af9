/**
 * Writes the page's ten starter loops (page/assets/starters/*.wav, 24-bit stereo 48 kHz) from
 * the patterns in patterns.ts, played on sampled kits of Debian's hydrogen-drumkits package, and
 * checks each against the page's own tempo estimate.
 *
 *   apt-get install hydrogen-drumkits sox
 *   page/node_modules/.bin/tsx scripts/starters/generate.ts [--dry-run]
 *
 * The output is deterministic (seeded humanising), so the loops are committed and this script is
 * only needed to change them. --dry-run renders and checks without writing. Exits 1 when an
 * estimate misses its loop's tempo by more than 1 %.
 */
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { makeAudioData } from "../../page/engine/core/audioData.ts";
import { estimateTempo } from "../../page/engine/analysis/tempo.ts";
import { writeWav } from "../../page/engine/export/wavWriter.ts";
import { RATE_HZ } from "./kits.ts";
import { STARTER_PATTERNS } from "./patterns.ts";
import { loopFrames, renderLoop } from "./renderLoop.ts";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const OUT_DIR = join(ROOT, "page/assets/starters");
/** Largest accepted difference between the estimate and the written tempo, relative. */
const TEMPO_TOLERANCE = 0.01;

function main(): number {
  const dryRun = process.argv.includes("--dry-run");
  if (!dryRun) mkdirSync(OUT_DIR, { recursive: true });
  let failures = 0;
  for (const pattern of STARTER_PATTERNS) {
    const loop = renderLoop(pattern);
    const audio = makeAudioData([loop.left, loop.right], RATE_HZ);
    const estimate = estimateTempo(audio);
    const error = estimate === null ? Infinity : Math.abs(estimate - pattern.bpm) / pattern.bpm;
    const ok = error <= TEMPO_TOLERANCE;
    if (!ok) failures++;
    const bytes = writeWav(audio, 24);
    if (!dryRun) writeFileSync(join(OUT_DIR, pattern.file), bytes);
    console.log(
      [
        pattern.file.padEnd(30),
        `${pattern.bpm} BPM`.padEnd(8),
        `estimate ${estimate ?? "none"}`.padEnd(15),
        `${(error * 100).toFixed(2)} %`.padEnd(8),
        `${(loopFrames(pattern) / RATE_HZ).toFixed(2)} s`.padEnd(7),
        `${(bytes.length / 1024).toFixed(0)} KiB`,
        ok ? "" : "MISSES THE TEMPO",
      ].join(" "),
    );
  }
  return failures > 0 ? 1 : 0;
}

process.exitCode = main();
