import { describe, expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { findLoopInCapture } from "./findLoopInCapture.ts";
import { syntheticLoop } from "../testing/syntheticLoop.ts";

const RATE = 48000;

/**
 * A take: `leadSec` of silence, then `bars` bars of a groove with a two-bar pattern, then
 * `tailSec` of silence (a negative tail cuts the groove off).
 */
function take(bars: number, leadSec: number, tailSec = 0.5) {
  const groove = syntheticLoop({
    bpm: 100,
    bars,
    channels: 1,
    pattern: { low: [0, 7, 10], mid: [4, 12], high: [0, 2, 4, 6, 8, 10, 12, 14] },
  }).audio.getChannelData(0);
  const lead = Math.round(leadSec * RATE);
  const out = new Float32Array(lead + groove.length + Math.round(tailSec * RATE));
  out.set(groove.subarray(0, out.length - lead), lead);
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

  test("of starts that repeat as well, the loop's first downbeat after the silence wins", () => {
    for (const leadSec of [0.2, 0.7, 1.3]) {
      const startSec = findLoopInCapture(take(9, leadSec, -1.1), 100)?.startSec ?? -1;
      expect(Math.abs(startSec - leadSec)).toBeLessThan(0.03);
    }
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
