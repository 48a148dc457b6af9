import { expect, test } from "vitest";
import { fitScale } from "./uiScaler.ts";

test.each([
  ["twice the base size", 2040, 1552, 1, 2],
  ["half the base size", 510, 388, 1, 0.5],
  ["smaller than half stays at 0.5", 300, 200, 1, 0.5],
  ["three times as wide, base height stays at 1", 3060, 776, 2, 1],
  ["far larger is held at 3", 10200, 7760, 1, 3],
  ["the tighter side decides", 2040, 776 * 1.5, 1, 1.5],
])("%s", (_, width, height, current, expected) => {
  expect(fitScale(width, height, current)).toBeCloseTo(expected, 10);
});

test.each([
  ["three times as wide at scale 1", 3060, 776, 1],
  ["a change under 0.002", 1021, 777, 1],
  ["a change under 0.002 from another scale", 2040 * 1.001, 1552 * 1.001, 2],
])("%s leaves the zoom alone", (_, width, height, current) => {
  expect(fitScale(width, height, current)).toBeNull();
});

test("a change of 0.002 or more applies", () => {
  expect(fitScale(1020 * 1.0025, 776 * 1.0025, 1)).toBeCloseTo(1.0025, 10);
});
