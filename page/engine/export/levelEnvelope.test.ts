import { describe, expect, test } from "vitest";
import { constantAudio } from "../testing/fillFixtures.ts";
import { applyLevelEnvelope, envelopePoints, ENVELOPE_STEP_FRAMES } from "./levelEnvelope.ts";

describe("the level envelope of an export", () => {
  test("the gain function is read every 32 frames from the audio's start in the phrase", () => {
    const asked: number[] = [];
    const points = envelopePoints(65, 32000, 1.5, (t) => {
      asked.push(t);
      return t;
    });
    // 65 frames: points at frames 0, 32, 64 and one past the end at 96.
    expect(asked).toEqual([1.5, 1.501, 1.502, 1.503]);
    expect(Array.from(points)).toEqual(asked);
    expect(envelopePoints(0, 48000, 0, () => 1).length).toBe(0);
  });

  test.each([
    { frame: 0, gain: 0 },
    { frame: 8, gain: 0.25 },
    { frame: 16, gain: 0.5 },
    { frame: 31, gain: 31 / 32 },
    { frame: 32, gain: 1 },
    { frame: 48, gain: 1.5 },
    { frame: 99, gain: 99 / 32 },
  ])("frame $frame between the points is scaled by $gain", ({ frame, gain }) => {
    const rate = 48000;
    // A gain that grows by 1 per 32 frames: linear, so interpolation gives it exactly.
    const ramp = (t: number) => (t * rate) / ENVELOPE_STEP_FRAMES;
    const out = applyLevelEnvelope(constantAudio(0.5, 100 / rate, rate), 0, ramp);
    expect(out.getChannelData(0)[frame]).toBeCloseTo(0.5 * gain, 6);
  });

  test("between two points the gain is the straight line, not the function's own curve", () => {
    const rate = 48000;
    const step = (t: number) => (t * rate < 32 ? 0 : 1); // jumps at the second point
    const channel = applyLevelEnvelope(constantAudio(1, 64 / rate, rate), 0, step).getChannelData(
      0,
    );
    expect(channel[0]).toBe(0);
    expect(channel[16]).toBeCloseTo(0.5, 6);
    expect(channel[32]).toBe(1);
  });

  test("keeps at most two channels, leaves the input alone and treats a non-finite gain as 0", () => {
    const input = constantAudio(0.5, 0.01, 48000, 4);
    const out = applyLevelEnvelope(input, 0, () => Number.NaN);
    expect(out.numberOfChannels).toBe(2);
    expect(out.length).toBe(input.length);
    expect(Math.max(...out.getChannelData(1))).toBe(0);
    expect(input.getChannelData(0)[10]).toBe(0.5);
  });
});
