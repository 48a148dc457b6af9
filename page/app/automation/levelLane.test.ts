import { describe, expect, test } from "vitest";
import {
  drawTo,
  flatLane,
  LANE_SLOTS,
  laneGainFunction,
  lanePoint,
  laneValueAt,
  recordFrame,
  slotAt,
  startDrawing,
  type LevelLane,
} from "./levelLane.ts";

/** A lane whose slot k holds k / 127. */
const ramp: LevelLane = Array.from({ length: LANE_SLOTS }, (_, k) => k / 127);

describe("value at a fraction", () => {
  test.each([
    [0, 0],
    [0.5 / 128, 0],
    [1.5 / 128, 1 / 127],
    [1 / 128, 0.5 / 127],
    [0.5, 63.5 / 127],
    [127.5 / 128, 1],
    [1, 1],
    [2, 1],
    [-1, 0],
  ])("at %f the ramp reads %f", (fraction, value) => {
    expect(laneValueAt(ramp, fraction)).toBeCloseTo(value, 12);
  });

  test("the export gain is the fader gain of the value at t ÷ total", () => {
    const gainAt = laneGainFunction(flatLane(0.36), 4);
    expect(gainAt(0)).toBeCloseTo(0.1, 9);
    expect(gainAt(3.9)).toBeCloseTo(0.1, 9);
    const rising = laneGainFunction(ramp, 4);
    expect(rising(4)).toBeCloseTo(Math.pow(10, 6 / 20), 9);
    expect(rising(0)).toBe(0);
  });

  test.each([
    [0, 0],
    [0.9999, 127],
    [0.5, 64],
    [1, 127],
    [-0.2, 0],
  ])("fraction %f is slot %i", (fraction, slot) => {
    expect(slotAt(fraction)).toBe(slot);
  });
});

describe("recording over simulated frames", () => {
  /** Runs frames at the given slots (each frame's fraction at the slot's start). */
  function record(slots: number[], position: number, start: LevelLane | null, fill = 0.5) {
    let lane = start;
    let previous: number | null = null;
    for (const slot of slots) {
      const frame = recordFrame(lane, previous, slot / LANE_SLOTS, position, fill);
      lane = frame.lane;
      previous = frame.slot;
    }
    return lane!;
  }

  test("holding still through a pass writes every slot passed, even when frames skip 15", () => {
    const slots: number[] = [];
    for (let s = 3; s < LANE_SLOTS; s += 15) slots.push(s);
    slots.push(0, 2); // the wrap to the next pass, 2 and 3 slots on
    const lane = record(slots, 0.6, flatLane(0.2));
    for (let k = 0; k < LANE_SLOTS; k++) expect(lane[k]).toBe(0.6);
  });

  test.each([
    ["a jump of exactly 16", [10, 26], [10, 26]],
    ["a jump of 15", [10, 25], Array.from({ length: 16 }, (_, k) => 10 + k)],
    ["a jump back (108 ahead after wrapping)", [120, 100], [120, 100]],
    ["the wrap from 127 to 3", [127, 3], [127, 0, 1, 2, 3]],
    ["the first frame", [40], [40]],
    ["standing on one slot", [40, 40, 40], [40]],
  ])("%s writes only the expected slots", (_name, slots, written) => {
    const lane = record(slots, 0.9, flatLane(0.2));
    const changed = lane.flatMap((value, k) => (value === 0.9 ? [k] : []));
    expect(changed.sort((a, b) => a - b)).toEqual([...written].sort((a, b) => a - b));
  });

  test("without a lane, recording starts from a new one at the value shown when grabbed", () => {
    const lane = record([5, 6], 0.9, null, 0.33);
    expect(lane.filter((value) => value === 0.33)).toHaveLength(LANE_SLOTS - 2);
    expect([lane[5], lane[6]]).toEqual([0.9, 0.9]);
  });

  test("the lane handed in is never changed", () => {
    const start = flatLane(0.2);
    record([1, 2, 3], 0.9, start);
    expect(start.every((value) => value === 0.2)).toBe(true);
  });
});

describe("drawing", () => {
  const area = { left: 100, top: 20, width: 256, height: 100 };

  test.each([
    [100, 20, 0, 1],
    [102, 70, 1, 0.5],
    [355.9, 120, 127, 0],
    [400, -50, 127, 1],
    [0, 500, 0, 0],
  ])("a pointer at (%f, %f) draws slot %i at %f", (x, y, slot, value) => {
    expect(lanePoint(x, y, area)).toEqual({ slot, value });
  });

  test("the press sets its slot on a new lane at the shown value", () => {
    const lane = startDrawing(null, 0.78, { slot: 9, value: 0.1 });
    expect(lane[9]).toBe(0.1);
    expect(lane.filter((value) => value === 0.78)).toHaveLength(LANE_SLOTS - 1);
  });

  test.each([
    ["forward", { slot: 10, value: 0.2 }, { slot: 14, value: 0.6 }, [0.2, 0.3, 0.4, 0.5, 0.6]],
    ["backward", { slot: 14, value: 0.6 }, { slot: 10, value: 0.2 }, [0.2, 0.3, 0.4, 0.5, 0.6]],
    ["on the same slot", { slot: 12, value: 0.6 }, { slot: 12, value: 0.1 }, [0, 0, 0.1, 0, 0]],
  ])("moving %s fills between the two points", (_name, from, to, expected) => {
    const lane = drawTo(startDrawing(flatLane(0), 0, from), from, to);
    expected.forEach((value, k) => expect(lane[10 + k]).toBeCloseTo(value, 12));
    expect(lane[9]).toBe(0);
    expect(lane[15]).toBe(0);
  });

  test("a stroke of several points leaves no gaps", () => {
    let lane = startDrawing(null, 0.5, { slot: 0, value: 0 });
    let previous = { slot: 0, value: 0 };
    for (const point of [
      { slot: 40, value: 0.4 },
      { slot: 127, value: 1 },
    ]) {
      lane = drawTo(lane, previous, point);
      previous = point;
    }
    for (let k = 1; k < LANE_SLOTS; k++) expect(lane[k]).toBeGreaterThan(lane[k - 1]);
  });
});
