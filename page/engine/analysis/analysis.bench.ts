import { bench, describe } from "vitest";
import { detectHits } from "./detectHits.ts";
import { stretchOnsets } from "../stretch/stretchOnsets.ts";
import { estimateTempo } from "./tempo.ts";
import { syntheticLoop } from "../testing/syntheticLoop.ts";

// 48 kHz stereo grooves at 120 BPM: one bar is 2 s, four bars 8 s.
const oneBar = syntheticLoop({ bars: 1 }).audio;
const fourBars = syntheticLoop({ bars: 4 }).audio;

describe("analysis of a 48 kHz stereo groove", () => {
  bench("baseline: copy the bar's channels", () => {
    oneBar.getChannelData(0).slice();
    oneBar.getChannelData(1).slice();
  });
  bench("detectHits on one bar (budget 20 ms)", () => {
    detectHits(oneBar, 0.5);
  });
  bench("estimateTempo on four bars", () => {
    estimateTempo(fourBars);
  });
  bench("stretchOnsets of four bars, q 0.9 (budget 100 ms)", () => {
    stretchOnsets(fourBars, 0.9);
  });
});
