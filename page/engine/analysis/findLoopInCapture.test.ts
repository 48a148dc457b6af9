import { describe, expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { findLoopInCapture } from "./findLoopInCapture.ts";
import { syntheticLoop } from "../testing/syntheticLoop.ts";

const RATE = 48000;

/** A take: `leadSec` of silence, then `bars` bars of a groove with a two-bar pattern. */
function take(bars: number, leadSec: number) {
  const groove = syntheticLoop({
    bpm: 100,
    bars,
    channels: 1,
    pattern: { low: [0, 7, 10], mid: [4, 12], high: [0, 2, 4, 6, 8, 10, 12, 14] },
  }).audio.getChannelData(0);
  const lead = Math.round(leadSec * RATE);
  const out = new Float32Array(lead + groove.length + RATE / 2);
  out.set(groove, lead);
  return makeAudioData([out], RATE);
}

describe("findLoopInCapture", () => {
  test("finds a loop starting just before the first strong hit of a take", () => {
    const window = findLoopInCapture(take(6, 0.3), 100)!;
    expect(window).not.toBeNull();
    expect([2, 4]).toContain(window.bars);
    expect(window.endSec - window.startSec).toBeCloseTo(window.bars * 2.4, 9);
    expect(window.score).toBeGreaterThan(0.35);
    const steps = (window.startSec + 0.005 - 0.3) / 0.15;
    expect(Math.abs(steps - Math.round(steps))).toBeLessThan(0.1);
  });

  test("a take of exactly two bars is scored by its bar-shift and half comparisons", () => {
    const window = findLoopInCapture(take(2, 0), 100);
    expect(window?.bars).toBe(2);
    expect(window?.startSec).toBe(0);
  });

  test("silence has no loop", () => {
    expect(findLoopInCapture(makeAudioData([new Float32Array(RATE * 4)], RATE), 120)).toBeNull();
  });
});
