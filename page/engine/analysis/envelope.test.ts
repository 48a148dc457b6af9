import { describe, expect, test } from "vitest";
import { FrameRmsAccumulator, frameCount, frameRms, HOP } from "./envelope.ts";
import { seededRandom } from "../testing/syntheticLoop.ts";

describe("FrameRmsAccumulator", () => {
  test.each([0, 1, 255, 256, 257, 511, 512, 513, 767, 768, 1000, 4099])(
    "fed in blocks, %i samples give exactly frameRms",
    (n) => {
      const random = seededRandom(n + 1);
      const signal = Float64Array.from({ length: n }, () => random() * 2 - 1);
      const frames = frameCount(n);
      const accumulator = new FrameRmsAccumulator(n, frames);
      for (let from = 0; from < n; from += HOP) {
        const block = signal.subarray(from, Math.min(n, from + HOP));
        accumulator.add(block, block.length);
      }
      expect(accumulator.finish()).toEqual(frameRms(signal, frames));
    },
  );
});
