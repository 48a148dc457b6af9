import { expect, test } from "vitest";
import { positionInLoop } from "./pageAudioOutput.ts";

test.each([
  [0, 4, 0],
  [1.5, 4, 1.5],
  [9, 4, 1],
  [-1, 4, 3],
  [2, 0, 0],
  [Number.NaN, 4, 0],
])("position %f in a loop of %f s starts at %f", (offset, loop, start) => {
  expect(positionInLoop(offset, loop)).toBe(start);
});
