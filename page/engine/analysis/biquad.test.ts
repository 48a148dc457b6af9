import { describe, expect, test } from "vitest";
import { bandPass, BiquadPair, highPass, lowPass, type BiquadCoefficients } from "./biquad.ts";
import { seededRandom } from "../testing/syntheticLoop.ts";

/** Two sections in cascade, one whole pass after the other (direct form I, zero state). */
function reference(input: Float32Array, c: BiquadCoefficients): Float64Array {
  let signal = Float64Array.from(input);
  for (let pass = 0; pass < 2; pass++) {
    const out = new Float64Array(signal.length);
    let [x1, x2, y1, y2] = [0, 0, 0, 0];
    for (let i = 0; i < signal.length; i++) {
      const y = c.b0 * signal[i] + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
      [x2, x1, y2, y1] = [x1, signal[i], y1, y];
      out[i] = y;
    }
    signal = out;
  }
  return signal;
}

function inBlocks(input: Float32Array, c: BiquadCoefficients, blockLength: number): Float64Array {
  const pair = new BiquadPair(c);
  const out = new Float64Array(input.length);
  for (let from = 0; from < input.length; from += blockLength) {
    const count = Math.min(blockLength, input.length - from);
    const block = new Float64Array(count);
    pair.process(input, from, block, count);
    out.set(block, from);
  }
  return out;
}

describe("BiquadPair", () => {
  const random = seededRandom(7);
  const noise = Float32Array.from({ length: 3001 }, () => random() * 2 - 1);

  test.each([
    ["120 Hz low-pass", 256, lowPass(120, 48000)],
    ["6 kHz high-pass", 1, highPass(6000, 48000)],
    ["3.5 kHz high-pass at 44.1 kHz", 1000, highPass(3500, 44100)],
    ["257 Hz band-pass", 256, bandPass(257, 48000, 0.6)],
  ])("%s fed in blocks of %i: the samples of the two whole passes", (_name, blockLength, c) => {
    expect(inBlocks(noise, c, blockLength)).toEqual(reference(noise, c));
  });

  test.each([
    ["at its centre it passes the tone whole", 257, 0.95, 1.05],
    ["a decade below it, a thirtieth or less", 25.7, 0, 1 / 30],
    ["a decade above it, a thirtieth or less", 2570, 0, 1 / 30],
  ])("257 Hz band-pass, two sections: %s", (_name, toneHz, least, most) => {
    const tone = Float32Array.from({ length: 48000 }, (_, i) =>
      Math.sin((2 * Math.PI * toneHz * i) / 48000),
    );
    const out = inBlocks(tone, bandPass(257, 48000, 0.6), 256).subarray(24000);
    const peak = out.reduce((max, v) => Math.max(max, Math.abs(v)), 0);
    expect(peak).toBeGreaterThanOrEqual(least);
    expect(peak).toBeLessThanOrEqual(most);
  });

  test("ringing out in silence, only values far below any audible level are cut to 0", () => {
    const burst = new Float32Array(48000);
    burst.set(noise.subarray(0, 500));
    const c = lowPass(150, 48000);
    const got = inBlocks(burst, c, 256);
    const want = reference(burst, c);
    for (let i = 0; i < want.length; i++) {
      if (got[i] !== want[i]) {
        expect(Math.abs(want[i])).toBeLessThan(1e-150);
        expect(got[i] * got[i]).toBe(0);
      }
    }
    expect(got.slice(-100).every((v) => v === 0)).toBe(true);
  });
});
