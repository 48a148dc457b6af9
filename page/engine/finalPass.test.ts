import { expect, test } from "vitest";
import { finalPassOf, type FinalPassParts } from "./finalPass.ts";

const RATE = 1000;

/** Parts of a 12-frame pass: a bar of 0.5 up to frame 4, a part from frame 3 to frame 9. */
function parts(peak: number, fadedBar = [new Float32Array(6).fill(0.5)]): FinalPassParts {
  return {
    sampleRate: RATE,
    length: 12,
    fadedBar,
    partFrom: 3,
    part: [Float32Array.of(0.25, 1.5, -2, 0.5, 1, 0.75)],
    holdFrom: 4,
    peak,
  };
}

test("the pass is the faded bar, then the part held from its hold frame on, then silence", () => {
  const final = finalPassOf(parts(2));
  expect([final.length, final.numberOfChannels, final.sampleRate]).toEqual([12, 1, RATE]);
  expect(final.duration).toBeCloseTo(0.012, 12);
  const scale = 0.99 / 2;
  expect(Array.from(final.getChannelData(0))).toEqual(
    [0.5, 0.5, 0.5, 0.25, 1.5 * scale, -2 * scale, 0.5 * scale, scale, 0.75 * scale, 0, 0, 0].map(
      Math.fround,
    ),
  );
});

test.each([
  ["a peak at the ceiling is not held", 0.99, [0.5, 0.5, 0.5, 0.25, 1.5, -2]],
  [
    "a whole-bar fill has no bar before its part",
    2,
    [0, 0, 0, 0.25, 1.5 * (0.99 / 2), -2 * (0.99 / 2)],
  ],
])("%s", (_, peak, start) => {
  const final = finalPassOf(parts(peak, peak === 2 ? [] : undefined));
  expect(Array.from(final.getChannelData(0).subarray(0, 6))).toEqual(start.map(Math.fround));
});

test("the channels are assembled once and an unknown channel is refused", () => {
  const final = finalPassOf(parts(2));
  expect(final.getChannelData(0)).toBe(final.getChannelData(0));
  expect(() => final.getChannelData(1)).toThrow(RangeError);
});
