import { describe, expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { makeFillContext, makeSlices, makeStep, pick, rawSlice, voicePool } from "./fillSteps.ts";
import type { Slice } from "./fillTypes.ts";
import type { VoiceBand } from "../core/hit.ts";
import { constantAudio, makeAnalysis, makeHit } from "../testing/fillFixtures.ts";

function slice(start: number, voice: VoiceBand, velocity: number, amp = 0.5): Slice {
  return { start, dur: 0.1, voice, velocity, amp };
}

describe("makeSlices", () => {
  test("slices run 90 ms into the next hit, 20..550 ms, and skip hits at or past the bar line", () => {
    const analysis = makeAnalysis(
      [
        makeHit(1.2, "mid"),
        makeHit(0, "low"),
        makeHit(0.005, "high"),
        makeHit(1.95, "mid"),
        makeHit(2, "low"),
      ],
      120,
    );
    const slices = makeSlices(analysis, 2, constantAudio(0.25, 2));
    expect(slices.map((s) => s.start)).toEqual([0, 0.005, 1.2, 1.95]);
    expect(slices.map((s) => s.dur)).toEqual(
      [0.095, 0.55, 0.55, 0.14].map((d) => expect.closeTo(d, 9)),
    );
    expect(slices.map((s) => s.voice)).toEqual(["low", "high", "mid", "mid"]);
  });

  test("amp is the first channel's peak over the first 30 ms, or the hit's amp over silence", () => {
    const left = new Float32Array(48000);
    left[100] = -0.7; // inside the first slice's 30 ms
    left[1440 + 10] = 0.9; // just past them
    const bar = makeAudioData([left, new Float32Array(48000).fill(1)], 48000);
    const analysis = makeAnalysis(
      [makeHit(0, "mid"), makeHit(0.5, "mid", 100, { amp: 0.33 })],
      120,
    );
    expect(makeSlices(analysis, 2, bar).map((s) => s.amp)).toEqual([expect.closeTo(0.7, 6), 0.33]);
  });
});

describe("pools", () => {
  const slices = [
    slice(0, "low", 90),
    slice(0.5, "mid", 80),
    slice(1, "mid", 110),
    slice(1.5, "mid", 80),
  ];

  test("a voice's slices loudest first, equal velocities in time order", () => {
    expect(voicePool(slices, "mid").map((s) => s.start)).toEqual([1, 0.5, 1.5]);
  });

  test("a voice without slices pools them all", () => {
    expect(voicePool(slices, "high").map((s) => s.start)).toEqual([1, 0, 0.5, 1.5]);
  });

  test.each([
    [0, 1],
    [2, 1.5],
    [3, 1],
    [7, 0.5],
  ])("pick %i cycles through the pool", (n, start) => {
    expect(pick(voicePool(slices, "mid"), n).start).toBe(start);
  });
});

describe("makeStep", () => {
  const s = slice(0, "high", 100);

  test("defaults: rate 1, no glide, forwards, the slice's voice, velocity from the gain", () => {
    expect(makeStep(0.25, s, 0.5)).toEqual({
      at: 0.25,
      slice: s,
      gain: 0.5,
      rate: 1,
      reverse: false,
      voice: "high",
      vel: 64,
    });
  });

  test.each([
    [0, 1],
    [1, 127],
    [2.5, 127],
    [0.004, 1],
  ])("gain %f gives velocity %i", (gain, vel) => {
    expect(makeStep(0, s, gain).vel).toBe(vel);
  });

  test("options override every default", () => {
    const step = makeStep(0, s, 0.5, {
      rate: 2,
      rateEnd: 0.5,
      reverse: true,
      voice: "low",
      vel: 9,
    });
    expect(step).toMatchObject({ rate: 2, rateEnd: 0.5, reverse: true, voice: "low", vel: 9 });
  });

  test("a raw slice is a mid hit of velocity 100 and amp 1", () => {
    expect(rawSlice(0.3, 0.2)).toEqual({
      start: 0.3,
      dur: 0.2,
      voice: "mid",
      velocity: 100,
      amp: 1,
    });
  });
});

describe("makeFillContext", () => {
  test("the backbeat is the loudest snare; toBackbeat reaches it, capped at 3", () => {
    const snare = slice(0.5, "mid", 120, 0.8);
    const ghost = slice(0.75, "mid", 20, 0.08);
    const kick = slice(0, "low", 127, 1);
    const ctx = makeFillContext([kick, snare, ghost], 0.5, 1, 1);
    expect(ctx.backbeat).toBe(0.8);
    expect(ctx.toBackbeat(snare)).toBe(1);
    expect(ctx.toBackbeat(ghost)).toBe(3);
    expect(ctx.toBackbeat(kick)).toBeCloseTo(0.8, 12);
    expect(ctx.pool("mid")).toEqual([snare, ghost]);
  });

  test("without snares the backbeat is the loudest slice of all", () => {
    expect(
      makeFillContext([slice(0, "low", 90, 0.6), slice(1, "high", 90, 0.2)], 0.5, 1, 1).backbeat,
    ).toBe(0.6);
  });
});
