import { expect, test } from "vitest";
import type { FillRender, FillSpec } from "../../engine/render/fillTypes.ts";
import { fillFraction, fillHitMarks, passDividers, rulerCells } from "./phraseGeometry.ts";

const style = { id: "x", label: "X" } as FillSpec;
const slice = { start: 0, dur: 0.1, voice: "mid" as const, velocity: 100, amp: 1 };
const render: FillRender = {
  style,
  unitSec: 2,
  fillStart: 1.5,
  hits: [
    { at: 0, slice, gain: 1, rate: 1, reverse: false, voice: "mid", vel: 127 },
    { at: 0.25, slice, gain: 0.5, rate: 1, reverse: false, voice: "low", vel: 64 },
  ],
  repeats: 2,
  totalSec: 4,
  bars: 1,
  sourceBars: 1,
  truncated: false,
  unitPlayable: 2,
};

test("the fill region starts at the fill's start inside the last pass; 0.75 without a phrase", () => {
  expect(fillFraction(render)).toBe(0.875);
  expect(fillFraction(null)).toBe(0.75);
});

test("fill hits sit after the fill start, 12 % + 30 % of their gain high", () => {
  expect(fillHitMarks(render)).toEqual([
    { x: 0.875, height: 0.42, voice: "mid" },
    { x: 0.9375, height: 0.27, voice: "low" },
  ]);
  expect(fillHitMarks(null)).toEqual([]);
});

test("one divider between the two passes; eight ruler cells, bars starting bright", () => {
  expect(passDividers(render)).toEqual([0.5]);
  const cells = rulerCells(render);
  expect(cells.map((cell) => cell.beat)).toEqual([1, 2, 3, 4, 1, 2, 3, 4]);
  expect(cells.filter((cell) => cell.downbeat)).toHaveLength(2);
});
