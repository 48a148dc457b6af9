import { describe, expect, test } from "vitest";
import { fadeInLength, fadeOutLength, rcLowPass } from "./cutFades.ts";

const RATE = 48000;

function tone(hz: number, seconds: number, amplitude = 0.8): Float32Array {
  return Float32Array.from(
    { length: Math.round(seconds * RATE) },
    (_, n) => amplitude * Math.sin((2 * Math.PI * hz * n) / RATE),
  );
}

describe("fadeOutLength", () => {
  test.each([
    // Three periods in the 30 ms; the filter's delay leaves five sign changes: 83.3 Hz.
    ["a 100 Hz tone: about 1.1 periods", tone(100, 0.5), 1.1 / (5 / 0.06)],
    ["a 1 kHz tone: clamped to 5 ms", tone(1000, 0.5), 0.005],
    ["a 20 Hz tone: at most 30 ms", tone(20, 0.5), 0.03],
    ["silence: 2 ms", new Float32Array(RATE), 0.002],
  ])("%s", (_, samples, fadeSec) => {
    expect(fadeOutLength(samples, samples.length, RATE)).toBeCloseTo(fadeSec, 3);
  });

  test("a cut after a loud stretch followed by near silence is 2 ms", () => {
    const samples = tone(100, 1);
    samples.fill(0.001, RATE / 2);
    expect(fadeOutLength(samples, RATE, RATE)).toBe(0.002);
  });

  test.each([0, 7, -5])("fewer than 8 samples before a cut at %i: 2 ms", (cut) => {
    expect(fadeOutLength(tone(100, 0.5), cut, RATE)).toBe(0.002);
  });

  test("a bright cut without low content is timed by its own crossings", () => {
    // 3 kHz at full level over a faint 50 Hz: the low-passed stretch is under 15 % of its peak.
    const low = tone(50, 0.5, 0.01);
    const samples = tone(3000, 0.5).map((value, n) => value + low[n]);
    expect(fadeOutLength(samples, samples.length, RATE)).toBe(0.005);
  });
});

describe("fadeInLength", () => {
  test.each([
    ["a hit at the start", tone(200, 0.1), 0.001],
    [
      "a quiet start",
      Float32Array.from(tone(200, 0.1), (v, n) => (n < 300 ? v * 0.01 : v)),
      0.0001,
    ],
  ])("%s", (_, samples, fadeSec) => {
    expect(fadeInLength(samples, RATE)).toBe(fadeSec);
  });
});

test("the RC low-pass passes DC and settles from 0", () => {
  const out = rcLowPass(new Float32Array(RATE).fill(1), 200, RATE);
  expect(out[0]).toBeGreaterThan(0);
  expect(out[0]).toBeLessThan(0.05);
  expect(out[RATE - 1]).toBeCloseTo(1, 6);
});
