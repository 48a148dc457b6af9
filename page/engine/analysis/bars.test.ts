import { describe, expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { barBuffer, barCount, barLengthSec } from "./bars.ts";

const RATE = 48000;
const ramp = (frames: number) =>
  makeAudioData(
    [
      Float32Array.from({ length: frames }, (_, i) => i),
      Float32Array.from({ length: frames }, (_, i) => -i),
    ],
    RATE,
  );

describe("bars", () => {
  test.each([
    [1.4, 1],
    [1.5, 2],
    [0.2, 1],
    [3.6, 4],
  ])("%f bars of audio count %i", (bars, expected) => {
    expect(barCount(bars * barLengthSec(120), barLengthSec(120))).toBe(expected);
  });

  test("the first bar is the whole working buffer", () => {
    const working = ramp(RATE * 3);
    expect(barBuffer(working, 0, 2)).toBe(working);
  });

  test("of 1.5 bars, bar 2 is half a bar of audio, every channel", () => {
    const working = ramp(RATE * 3);
    const bar = barBuffer(working, 1, 2);
    expect(bar.length).toBe(RATE);
    expect(bar.getChannelData(0)[0]).toBe(2 * RATE);
    expect(bar.getChannelData(1)[RATE - 1]).toBe(-(3 * RATE - 1));
  });

  test("a bar past the last is clamped to the last", () => {
    const working = ramp(RATE * 8);
    expect(barBuffer(working, 9, 2).getChannelData(0)[0]).toBe(6 * RATE);
  });
});
