import { bench, describe } from "vitest";
import { analyseBar, detectHits } from "./detectHits.ts";
import { stretchOnsets } from "../stretch/stretchOnsets.ts";
import { estimateTempo } from "./tempo.ts";
import { findLoopInCapture } from "./findLoopInCapture.ts";
import { makeAudioData } from "../core/audioData.ts";
import { syntheticLoop } from "../testing/syntheticLoop.ts";

// 48 kHz stereo grooves at 120 BPM: one bar is 2 s, four bars 8 s.
const oneBar = syntheticLoop({ bars: 1 }).audio;
const fourBars = syntheticLoop({ bars: 4 }).audio;
// A 60 s take: half a second of silence, then the groove at 100 BPM to the end.
const take = (() => {
  const groove = syntheticLoop({ bpm: 100, bars: 25, channels: 2 }).audio;
  const lead = 24000;
  const channels = [0, 1].map((c) => {
    const out = new Float32Array(60 * 48000);
    out.set(groove.getChannelData(c).subarray(0, out.length - lead), lead);
    return out;
  });
  return makeAudioData(channels, 48000);
})();

describe("analysis of a 48 kHz stereo groove", () => {
  bench("baseline: copy the bar's channels", () => {
    oneBar.getChannelData(0).slice();
    oneBar.getChannelData(1).slice();
  });
  bench("detectHits on one bar (budget 20 ms)", () => {
    detectHits(oneBar, 0.5);
  });
  bench("detectHits on four bars (budget 20 ms)", () => {
    detectHits(fourBars, 0.5);
  });
  bench("analyseBar on four bars (budget 20 ms)", () => {
    analyseBar(fourBars, 120);
  });
  bench("estimateTempo on four bars (budget 30 ms)", () => {
    estimateTempo(fourBars);
  });
  bench("findLoopInCapture in a 60 s take (budget 150 ms)", () => {
    findLoopInCapture(take, 100);
  });
  bench("stretchOnsets of four bars, q 0.9 (budget 100 ms)", () => {
    stretchOnsets(fourBars, 0.9);
  });
});
