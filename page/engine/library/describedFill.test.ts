import { describe, expect, test } from "vitest";
import type { DescribedSpec, FillContext } from "../render/fillTypes.ts";
import { makeFillContext } from "../render/fillSteps.ts";
import { labelColour, makeDescribedFill, normaliseDescribedSpec } from "./describedFill.ts";

/** A bar at 120 BPM (beat 0.5 s) with a loud snare, a ghost snare at a tenth of it, a kick. */
function context(): FillContext {
  return makeFillContext(
    [
      { start: 0, dur: 0.2, voice: "low", velocity: 120, amp: 0.9 },
      { start: 0.5, dur: 0.2, voice: "mid", velocity: 110, amp: 0.8 },
      { start: 0.75, dur: 0.2, voice: "mid", velocity: 30, amp: 0.08 },
    ],
    0.5,
    1,
    1,
  );
}

function normalise(spec: unknown) {
  return normaliseDescribedSpec(spec as DescribedSpec, "custom:1", "#e0533b");
}

describe("normaliseDescribedSpec", () => {
  test.each([
    [0, 2],
    [undefined, 2],
    [false, 2],
    [3.5, 4],
    [9, 4],
    [1.4, 1],
    [-3, 1],
    ["3", 3],
    ["lots", 2],
  ])("beats %j make a %i-beat fill", (beats, expected) => {
    expect(normalise({ beats, steps: [] }).beats).toBe(expected);
  });

  test("steps are clamped, defaulted, sorted by time and placed in seconds", () => {
    const fill = normalise({
      beats: 2,
      steps: [
        { at: 5, voice: "kick", gain: 0, rate: 9, rateEnd: 0.01, reverse: "true" },
        { at: 1, voice: "high" },
        { at: -1, voice: "low", gain: 0.3, rate: 0.1, rateEnd: null, reverse: 0 },
        "not a step",
      ],
    });
    const steps = fill.build(context());
    expect(steps.map((s) => s.at)).toEqual([0, 0, 0.5, 0.995]);
    expect(steps.map((s) => s.voice)).toEqual(["low", "mid", "high", "mid"]);
    expect(steps.map((s) => s.gain)).toEqual([0.3, 0.5, 0.5, 0.05]);
    expect(steps.map((s) => s.rate)).toEqual([0.4, 1, 1, 2.2]);
    expect(steps.map((s) => s.rateEnd)).toEqual([undefined, undefined, undefined, 0.05]);
    expect(steps.map((s) => s.reverse)).toEqual([false, false, false, true]);
    expect(steps.map((s) => s.vel)).toEqual([38, 64, 64, 6]);
  });

  test("a step at 0.95 or above is raised to the backbeat, at most 3×, each picking along its pool", () => {
    const steps = normalise({
      steps: [
        { at: 0, gain: 0.97 },
        { at: 0.5, gain: 1 },
        { at: 1, gain: 0.94 },
      ],
    }).build(context());
    expect(steps.map((s) => s.slice.start)).toEqual([0.5, 0.75, 0.5]);
    expect(steps.map((s) => s.gain)).toEqual([1, 3, 0.94]);
    expect(steps.map((s) => s.vel)).toEqual([127, 127, 119]);
  });

  test.each([
    [true, true],
    [1, true],
    [2, true],
    [-1, true],
    ["true", true],
    ["TRUE", true],
    ["yes", true],
    ["1", true],
    ["reverse", true],
    [{}, true],
    [[], true],
    [false, false],
    [0, false],
    [-0, false],
    [NaN, false],
    ["", false],
    ["  ", false],
    [null, false],
    [undefined, false],
    ["false", false],
    [" False ", false],
    ["0", false],
  ])("reverse %j reverses the step: %s", (reverse, expected) => {
    const [step] = normalise({ steps: [{ at: 0, reverse }] }).build(context());
    expect(step.reverse).toBe(expected);
  });

  test("only the first 64 steps are kept", () => {
    const steps = Array.from({ length: 70 }, () => ({ at: 0 }));
    expect(normalise({ steps }).build(context())).toHaveLength(64);
  });

  test("label, blurb and family", () => {
    const label = "A very long described fill label indeed";
    const fill = normalise({ label, blurb: "b".repeat(100) });
    expect(fill).toMatchObject({ id: "custom:1", family: "pocket", color: "#e0533b" });
    expect(fill.label).toBe(label.slice(0, 28));
    expect(fill.blurb).toHaveLength(90);
    expect(normalise({})).toMatchObject({
      label: "Your Fill",
      blurb: "Built from your description.",
      beats: 2,
    });
    expect(normalise(null).build(context())).toEqual([]);
  });
});

describe("labelColour", () => {
  test.each([
    ["", "#e0533b"],
    ["a", "#e0813b"], // 97 mod 12 = 1
    ["ab", "#b06fe0"], // 97 × 31 + 98 = 3105, mod 12 = 9
    ["Linear Run", "#8b6fe0"], // wraps modulo 2^32 on the way: 2203197200 mod 12 = 8
  ])("%j is %s", (text, colour) => {
    expect(labelColour(text)).toBe(colour);
  });

  test("a long label's pad colour comes from the whole label, not the 28 shown", () => {
    const label = "Shuffle with ghosts and a fat snare";
    const fill = makeDescribedFill("custom:2", { label });
    expect(fill.style.color).toBe(labelColour(label));
    expect(fill.style.color).not.toBe(labelColour(label.slice(0, 28)));
    expect(fill.spec).toEqual({ label });
  });
});
