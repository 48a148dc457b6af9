import { signal } from "@preact/signals";
import { describe, expect, test } from "vitest";
import { flatLane, LANE_SLOTS } from "../automation/levelLane.ts";
import {
  ARMED_IDLE_TEXT,
  ARMED_RUNNING_TEXT,
  DRAW_MODE_TEXT,
  RECORDING_TEXT,
} from "../automation/laneTexts.ts";
import { faderToGain, UNITY_POSITION } from "./levelScale.ts";
import { OutputLevel } from "./outputLevel.ts";

function setup(totalSec = 4) {
  const running = signal(false);
  const total = signal(totalSec);
  return { level: new OutputLevel(running, total), running, total };
}

describe("the fader", () => {
  test("starts at unity without storage, holds its position and steps from what it shows", () => {
    const { level } = setup();
    expect(level.position.value).toBe(UNITY_POSITION);
    level.setPosition(1.4);
    expect(level.position.value).toBe(1);
    level.step(-1, false);
    expect(level.position.value).toBeLessThan(1);
    level.toUnity();
    expect(level.shown.value).toBe(UNITY_POSITION);
  });

  test("the gain in force is the fader's without a lane", () => {
    const { level } = setup();
    level.setPosition(0.36);
    expect(level.frame(0.5, true)).toBeCloseTo(0.1, 9);
    level.setPosition(0.003);
    expect(level.frame(null, false)).toBe(0);
  });
});

describe("recording frames", () => {
  test("writing follows the condition frame by frame, and turns Read on", () => {
    const { level } = setup();
    level.toggleRec();
    level.read.value = false;
    level.frame(0.1, true);
    expect(level.writing.value).toBe(false); // not held
    level.grab();
    level.frame(0.1, false);
    expect(level.writing.value).toBe(false); // not running
    level.frame(null, true);
    expect(level.writing.value).toBe(false); // no phrase position
    level.frame(0.1, true);
    expect([level.writing.value, level.read.value]).toEqual([true, true]);
    expect(level.lane.value).toHaveLength(LANE_SLOTS);
    level.release();
    level.frame(0.12, true);
    expect(level.writing.value).toBe(false);
  });

  test("grabbing while the lane plays continues from the lane's value, not the stored position", () => {
    const { level } = setup();
    level.setPosition(0.9);
    level.lane.value = flatLane(0.3);
    level.frame(0.5, true);
    expect(level.shown.value).toBe(0.3);
    level.grab();
    expect([level.position.value, level.held.value]).toEqual([0.3, true]);
    level.toggleRec();
    // Held: the gain is the fader's, and the frames record the grabbed value.
    expect(level.frame(0.5, true)).toBeCloseTo(faderToGain(0.3), 12);
    expect(level.playback.value).toBeNull();
    expect(level.lane.value[64]).toBe(0.3);
  });

  test("a lane recorded from nothing is filled with the value shown at the grab", () => {
    const { level } = setup();
    level.setPosition(0.4);
    level.toggleRec();
    level.grab();
    level.setPosition(0.7);
    level.frame(0.25, true);
    const lane = level.lane.value!;
    expect(lane[32]).toBe(0.7);
    expect(lane.filter((value) => value === 0.4)).toHaveLength(LANE_SLOTS - 1);
  });

  test("a shot follows the lane but never records", () => {
    const { level } = setup();
    level.lane.value = flatLane(0.52);
    level.toggleRec();
    // A fill heard alone: a phrase position, but the phrase audition is not running.
    expect(level.frame(0.8, false)).toBeCloseTo(faderToGain(0.52), 12);
    expect(level.shown.value).toBe(0.52);
    level.grab();
    level.frame(0.8, false);
    expect(level.writing.value).toBe(false);
  });
});

describe("playback", () => {
  test("the shown value moves only by more than 0.002; the gain follows exactly", () => {
    const { level } = setup();
    const lane = Array.from({ length: LANE_SLOTS }, (_, k) => 0.5 + k * 0.001);
    level.lane.value = lane;
    level.frame(10.5 / 128, true);
    expect(level.playback.value).toBeCloseTo(0.51, 12);
    const gain = level.frame(11.5 / 128, true);
    expect(level.playback.value).toBeCloseTo(0.51, 12); // moved 0.001: kept
    expect(gain).toBeCloseTo(faderToGain(0.511), 12);
    level.frame(13.5 / 128, true);
    expect(level.playback.value).toBeCloseTo(0.513, 12);
    level.frame(null, false);
    expect(level.playback.value).toBeNull();
    expect(level.shown.value).toBe(level.position.value);
  });

  test("with Read off the fader shows the plain position and exports carry nothing", () => {
    const { level } = setup();
    level.lane.value = flatLane(0.2);
    expect(level.exportGain.value?.(1)).toBeCloseTo(faderToGain(0.2), 12);
    level.toggleRead();
    expect(level.frame(0.5, true)).toBe(faderToGain(level.position.value));
    expect(level.shown.value).toBe(level.position.value);
    expect(level.exportGain.value).toBeNull();
    expect(level.columnGain.value).toBeNull();
    level.clear();
    level.toggleRead(); // no lane: Read stays as it was
    expect(level.read.value).toBe(false);
  });

  test("the waveform grows with the lane's gain, at most 1.8 times", () => {
    const { level } = setup();
    level.lane.value = flatLane(1);
    expect(level.columnGain.value!(0.5)).toBe(1.8);
    level.lane.value = flatLane(0.36);
    expect(level.columnGain.value!(0.5)).toBeCloseTo(0.1, 9);
  });
});

describe("the export gain", () => {
  test("follows the lane once a recording or a stroke has ended, not every frame of it", () => {
    const { level } = setup();
    level.beginStroke({ slot: 0, value: 0.36 });
    level.continueStroke({ slot: 127, value: 0.36 });
    expect(level.exportGain.value).toBeNull();
    level.endStroke();
    expect(level.exportGain.value!(2)).toBeCloseTo(0.1, 9);
    level.toggleRec();
    level.grab();
    level.setPosition(UNITY_POSITION);
    level.frame(0.5, true);
    const during = level.exportGain.value;
    expect(during!(2)).toBeCloseTo(0.1, 9);
    level.release();
    level.frame(0.51, true);
    expect(level.exportGain.value!((64.5 / 128) * 4)).toBeCloseTo(1, 9); // slot 64's centre
    level.clear();
    expect(level.exportGain.value).toBeNull();
  });
});

describe("drawing and texts", () => {
  test("a stroke starts from the shown value and turns Read on", () => {
    const { level } = setup();
    level.read.value = false;
    level.beginStroke({ slot: 2, value: 0.1 });
    level.continueStroke({ slot: 4, value: 0.3 });
    level.endStroke();
    level.continueStroke({ slot: 100, value: 1 }); // after the release: ignored
    const lane = level.lane.value!;
    expect(level.read.value).toBe(true);
    expect([lane[1], lane[2], lane[3], lane[4], lane[100]]).toEqual([
      UNITY_POSITION,
      0.1,
      0.2,
      0.3,
      UNITY_POSITION,
    ]);
  });

  test("status texts: writing, then armed (running or not), then draw mode", () => {
    const { level, running } = setup();
    expect(level.statusText.value).toBeNull();
    level.toggleDraw();
    expect(level.statusText.value).toEqual({ text: DRAW_MODE_TEXT, warning: false });
    level.toggleRec();
    expect(level.statusText.value?.text).toBe(ARMED_IDLE_TEXT);
    running.value = true;
    expect(level.statusText.value?.text).toBe(ARMED_RUNNING_TEXT);
    level.grab();
    level.frame(0.3, true);
    expect(level.statusText.value).toEqual({ text: RECORDING_TEXT, warning: true });
  });
});
