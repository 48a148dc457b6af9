import { bench, describe } from "vitest";
import { assemblePhrase } from "./assemblePhrase.ts";
import { buildFill, buildLibrary } from "./buildFills.ts";
import { builtInFills, DEFAULT_FILL_ID, findBuiltInFill } from "../library/builtInFills.ts";
import { analysisOfLoop } from "../testing/fillFixtures.ts";
import { syntheticLoop } from "../testing/syntheticLoop.ts";

const BPM = 120;
const selected = findBuiltInFill(DEFAULT_FILL_ID) ?? builtInFills[0];

/** The plain loop the mixer is measured against. */
function gainAndAdd(out: Float32Array, source: Float32Array): void {
  for (let n = 0; n < out.length; n++) out[n] += 0.5 * source[n];
}

for (const bars of [1, 4]) {
  const loop = syntheticLoop({ bpm: BPM, bars, sampleRate: 48000, channels: 2 });
  const analysis = analysisOfLoop(loop, BPM);
  const frames = Math.ceil((240 / BPM + 0.4) * 48000);

  describe(`${bars}-bar loop, 48 kHz stereo`, () => {
    bench("baseline: copy one pass of the bar (unit + 0.4 s, both channels)", () => {
      loop.audio.getChannelData(0).slice(0, frames);
      loop.audio.getChannelData(1).slice(0, frames);
    });

    // A pass runs 0.4 s past the bar: the loop's channels padded to its length.
    const sources = [0, 1].map((c) => {
      const padded = new Float32Array(frames);
      padded.set(loop.audio.getChannelData(c).subarray(0, frames));
      return padded;
    });
    const mixed = [new Float32Array(frames), new Float32Array(frames)];
    bench("baseline: gain-and-add one pass in a JavaScript loop (both channels)", () => {
      for (let c = 0; c < 2; c++) gainAndAdd(mixed[c], sources[c]);
    });

    bench("selected fill: planned, rendered, summarised and its phrase assembled", () => {
      const built = buildFill(loop.audio, analysis, selected);
      assemblePhrase(loop.audio, built.final, built.phrase);
    });

    // As the page builds it: batches of 12, one share of slices and parts, no pause between
    // batches; each fill's final pass is left unread. Ten runs first, so that the figures are
    // those of compiled code (the first group would otherwise time the compiler too).
    bench(
      "whole library: 90 fills planned, rendered and summarised",
      async () => {
        await buildLibrary(loop.audio, analysis, builtInFills, {
          selectedId: selected.id,
          isStale: () => false,
          onBatch: () => {},
          yieldBetweenBatches: async () => {},
        });
      },
      { iterations: 10, time: 0, warmupIterations: 10, warmupTime: 0 },
    );
  });
}
