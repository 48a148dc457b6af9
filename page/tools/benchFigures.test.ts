import { expect, test } from "vitest";
import { median, spread } from "./benchFigures.ts";

test.each([
  { values: [], median: NaN, low: NaN, high: NaN },
  { values: [3], median: 3, low: 3, high: 3 },
  { values: [9, 1, 5], median: 5, low: 1, high: 9 },
  { values: [4, 1, 3, 2], median: 2.5, low: 1, high: 4 },
  { values: [NaN, 7, Infinity, 1], median: 4, low: 1, high: 7 },
])("median and spread of $values", ({ values, ...want }) => {
  expect(spread(values)).toEqual(want);
  expect(median(values)).toEqual(want.median);
});
