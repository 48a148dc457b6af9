import { describe, expect, test } from "vitest";
import {
  ledFraction,
  LedChannel,
  measureWindow,
  needleAngle,
  NEEDLE_MAX,
  NEEDLE_MIN,
  VU_ZERO,
  vuScale,
  vuTarget,
  VuNeedle,
} from "./meterBallistics.ts";

/** A fake clock: runs `frames` frames of `dtSec`, calling `each` with the time in ms. */
function run(frames: number, dtSec: number, startMs: number, each: (nowMs: number) => void) {
  let now = startMs;
  for (let i = 0; i < frames; i++) {
    now += dtSec * 1000;
    each(now);
  }
  return now;
}

describe("the VU scale", () => {
  test.each([
    [-Infinity, 0],
    [-30, 0],
    [-20, 0],
    [3, 1],
    [10, 1],
    [0, Math.pow(20 / 23, 1.55)],
    [-10, Math.pow(10 / 23, 1.55)],
  ])("%f dB is %f of the scale", (db, value) => {
    expect(vuScale(db)).toBeCloseTo(value, 12);
  });

  test.each([
    [0, -52],
    [1, 52],
    [0.5, 0],
    [NEEDLE_MAX, 58.24],
  ])("scale value %f points at %f degrees", (value, angle) => {
    expect(needleAngle(value)).toBeCloseTo(angle, 9);
  });

  test("an RMS of 0.5 reads 0 VU; silence reads the left stop", () => {
    expect(vuTarget(0.5)).toBeCloseTo(VU_ZERO, 5);
    expect(vuTarget(0)).toBe(0);
  });
});

describe("needle ballistics over simulated time", () => {
  test("a steady 0 VU tone settles on 0 VU after a small overshoot", () => {
    const needle = new VuNeedle();
    let most = 0;
    run(120, 1 / 60, 0, (now) => {
      needle.step(0.5, 0.7, 1 / 60, now);
      most = Math.max(most, needle.position);
    });
    expect(needle.position).toBeCloseTo(VU_ZERO, 3);
    expect(most).toBeGreaterThan(VU_ZERO);
    expect(most).toBeLessThan(VU_ZERO + 0.1);
  });

  test("a level far past the scale swings the needle visibly past the right stop", () => {
    const needle = new VuNeedle();
    let mostShown = 0;
    run(60, 1 / 60, 0, (now) => {
      needle.step(4, 1, 1 / 60, now);
      mostShown = Math.max(mostShown, needle.shown);
    });
    expect(mostShown).toBeGreaterThan(1.01);
    expect(mostShown).toBeLessThanOrEqual(NEEDLE_MAX);
    expect(needle.position).toBeCloseTo(1, 3);
  });

  test.each([
    [1.3, NEEDLE_MAX],
    [1.05, 1.05],
    [-0.01, -0.01],
    [-0.4, NEEDLE_MIN],
  ])("a needle at %f is drawn at %f", (position, shown) => {
    const needle = new VuNeedle();
    needle.position = position;
    expect(needle.shown).toBe(shown);
  });

  test("after the signal stops the needle falls back, drawn at most 0.02 below the left stop", () => {
    const needle = new VuNeedle();
    run(60, 1 / 60, 0, (now) => needle.step(4, 1, 1 / 60, now));
    let leastShown = 1;
    run(240, 1 / 60, 1000, (now) => {
      needle.step(0, 0, 1 / 60, now);
      leastShown = Math.min(leastShown, needle.shown);
    });
    expect(leastShown).toBeGreaterThanOrEqual(NEEDLE_MIN);
    expect(needle.shown).toBeLessThan(0.01);
  });

  test("the peak lamp lights on a full-scale sample and stays 260 ms after the last one", () => {
    const needle = new VuNeedle();
    needle.step(0.01, 0.9995, 1 / 60, 1000);
    expect(needle.lampOn(1000)).toBe(true);
    needle.step(0.01, 0.5, 1 / 60, 1100);
    expect(needle.lampOn(1259)).toBe(true);
    expect(needle.lampOn(1260)).toBe(false);
  });

  test("the peak lamp lights while the needle is past 0 VU", () => {
    const needle = new VuNeedle();
    let litAt: number | null = null;
    run(60, 1 / 60, 0, (now) => {
      needle.step(1, 0.9, 1 / 60, now);
      if (litAt === null && needle.lampOn(now)) litAt = now;
    });
    expect(litAt).not.toBeNull();
    expect(needle.shown).toBeGreaterThan(VU_ZERO);
  });
});

describe("the LED meter over simulated time", () => {
  test.each([
    [-48, 0],
    [-60, 0],
    [0, 1],
    [-12, 0.75],
    [-3, 0.9375],
    [6, 1],
  ])("%f dB fills %f of the bar", (db, fraction) => {
    expect(ledFraction(db)).toBeCloseTo(fraction, 12);
  });

  test("the level falls at 26 dB per second; the hold stays 1200 ms, then takes the level", () => {
    const led = new LedChannel();
    led.step(1, 0.02, 1000); // a 0 dBFS peak
    expect([led.shownDb, led.holdDb]).toEqual([0, 0]);
    // Silence for one second at 50 fps: the level falls 26 dB; the hold stays.
    let now = run(50, 0.02, 1000, (ms) => led.step(0, 0.02, ms));
    expect(led.shownDb).toBeCloseTo(-26, 9);
    expect(led.holdDb).toBe(0);
    // At 1200 ms the hold is not yet older than 1200 ms; the next frame takes the level.
    now = run(10, 0.02, now, (ms) => led.step(0, 0.02, ms));
    expect(now).toBeCloseTo(2200, 9);
    expect(led.holdDb).toBe(0);
    run(1, 0.02, now, (ms) => led.step(0, 0.02, ms));
    expect(led.holdDb).toBeCloseTo(led.shownDb, 9);
  });

  test("a new, higher peak restarts the hold", () => {
    const led = new LedChannel();
    led.step(0.25, 0.02, 0);
    led.step(0.5, 0.02, 1000);
    expect(led.holdDb).toBeCloseTo(20 * Math.log10(0.5), 9);
    led.step(0, 0.02, 2100);
    expect(led.holdDb).toBeCloseTo(20 * Math.log10(0.5), 9);
  });

  test("the clip lamp stays lit 1000 ms after a sample of 0.9995 or more", () => {
    const led = new LedChannel();
    led.step(0.9994, 0.02, 0);
    expect(led.clipOn(0)).toBe(false);
    led.step(0.9995, 0.02, 500);
    expect(led.clipOn(1499)).toBe(true);
    expect(led.clipOn(1500)).toBe(false);
  });
});

describe("measuring", () => {
  const ramp = Float32Array.from({ length: 4096 }, (_, i) => (i % 2 ? -0.5 : 0.5));
  const mono = [ramp];

  test.each([
    ["in the middle", 2048, 0.5, 0.5],
    ["at the start, clipped to the buffer", 0, 0.5, 0.5],
    ["past the end", 6000, 0, 0],
  ])("%s", (_name, frame, rms, peak) => {
    expect(measureWindow(mono, 0, frame)).toEqual({ rms, peak });
  });

  test("the second channel of a mono buffer is its only channel; a click counts in the peak", () => {
    const data = new Float32Array(4096);
    data[3000] = -0.9;
    expect(measureWindow([data], 1, 3000).peak).toBeCloseTo(0.9, 6);
    expect(measureWindow([data], 1, 1000).peak).toBe(0); // 3000 is outside 0..2024
  });
});
