import { describe, expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { assemblePhrase } from "./assemblePhrase.ts";
import { makeStep, rawSlice } from "./fillSteps.ts";
import { planFill } from "./planFill.ts";
import { mixFill } from "./renderFill.ts";
import {
  audioOf,
  constantAudio,
  makeAnalysis,
  makeHit,
  testFill,
} from "../testing/fillFixtures.ts";

const RATE = 48000;
const BPM = 120; // bar 2 s, beat 0.5 s

/** First and last frame whose |sample| is above `floor`, or [-1, -1]. */
function soundingRange(samples: Float32Array, floor = 1e-4): [number, number] {
  let first = -1;
  let last = -1;
  samples.forEach((value, n) => {
    if (Math.abs(value) > floor) {
      if (first < 0) first = n;
      last = n;
    }
  });
  return [first, last];
}

function peakOf(samples: Float32Array, from = 0, to = samples.length): number {
  let peak = 0;
  for (let n = from; n < to; n++) peak = Math.max(peak, Math.abs(samples[n]));
  return peak;
}

describe("planFill", () => {
  const analysis = makeAnalysis([makeHit(0, "low"), makeHit(0.5, "mid"), makeHit(1.5, "mid")], BPM);
  const bar = constantAudio(0.5, 2);

  test.each([
    [4, 0],
    [2, 1],
    [1, 1.5],
  ])("a %i-beat fill starts at %f s", (beats, fillStart) => {
    const plan = planFill(
      analysis,
      testFill(() => [], beats),
      bar,
    );
    expect(plan.fillStart).toBeCloseTo(fillStart, 12);
    expect(plan).toMatchObject({ unitSec: 2, repeats: 2, totalSec: 4, bars: 1, sourceBars: 1 });
    expect(plan.truncated).toBe(false);
  });

  test("keeps steps with 0 ≤ at < span in the generator's order", () => {
    const span = 1;
    const plan = planFill(
      analysis,
      testFill((ctx) => [
        makeStep(span - 0.001, ctx.slices[1], 1),
        makeStep(span, ctx.slices[1], 1),
        makeStep(-0.001, ctx.slices[1], 1),
        makeStep(0, ctx.slices[0], 1),
      ]),
      bar,
    );
    expect(plan.hits.map((step) => step.at)).toEqual([span - 0.001, 0]);
  });

  test("a bar without hits gives an empty plan whose fill starts at the bar line", () => {
    const plan = planFill(
      makeAnalysis([], BPM),
      testFill(() => [makeStep(0, rawSlice(0, 1), 1)]),
      bar,
    );
    expect(plan.hits).toEqual([]);
    expect(plan.fillStart).toBe(2);
  });

  test.each([
    ["a hit 20 ms before the bar line ends pass 1 21 ms before it", 1.98, 1.979],
    ["a hit 40 ms before the bar line leaves pass 1 whole", 1.96, 2],
  ])("%s", (_, hitSec, playable) => {
    const plan = planFill(
      makeAnalysis([makeHit(0, "low"), makeHit(hitSec, "mid")], BPM),
      testFill(() => []),
      bar,
    );
    expect(plan.unitPlayable).toBeCloseTo(playable, 12);
  });

  test.each([
    [1.4, 1, false],
    [4, 2, true],
    [8, 4, true],
  ])("a %f s buffer counts %i source bars", (seconds, sourceBars, truncated) => {
    const plan = planFill(
      analysis,
      testFill(() => []),
      constantAudio(0.1, seconds),
    );
    expect(plan).toMatchObject({ sourceBars, truncated, unitSec: 2 });
  });
});

describe("mixFill", () => {
  const analysis = makeAnalysis([makeHit(0, "mid")], BPM);

  test("a 4-beat fill plays none of the bar: the whole pass is the fill", () => {
    const bar = constantAudio(0.5, 2);
    const final = mixFill(
      bar,
      planFill(
        analysis,
        testFill(() => [], 4),
        bar,
      ),
    );
    expect(final.length).toBe(Math.ceil(2.4 * RATE));
    expect(peakOf(final.getChannelData(0))).toBe(0);
  });

  test("the bar plays at full level until its fade before the fill and is silent after", () => {
    const bar = constantAudio(0.5, 2);
    const final = mixFill(
      bar,
      planFill(
        analysis,
        testFill(() => []),
        bar,
      ),
    ).getChannelData(0);
    expect(final[0.9 * RATE]).toBeCloseTo(0.5, 6);
    expect(peakOf(final, RATE)).toBe(0);
    // Steady audio has no crossings to time a fade by: the longest fade, 30 ms, halfway at 15 ms.
    expect(final[RATE - 0.015 * RATE]).toBeCloseTo(0.25, 3);
    expect(final[RATE - 0.031 * RATE]).toBeCloseTo(0.5, 6);
  });

  test.each([
    ["rate 1", 1, undefined, 0.3],
    ["rate 0.5 doubles the slice", 0.5, undefined, 0.6],
    ["rate 2 halves it", 2, undefined, 0.15],
    // Position after t seconds is t + t² ÷ 0.6 of the slice: 0.3 s is reached at about 0.2196 s.
    ["a 1→2 glide over the slice's 0.3 s plays out after about 0.22 s", 1, 2, 0.2196],
  ])("%s", (_, rate, rateEnd, soundsSec) => {
    const bar = constantAudio(0.5, 2);
    const plan = planFill(
      analysis,
      testFill(() => [makeStep(0.1, rawSlice(0.2, 0.3), 1, { rate, rateEnd })], 2),
      bar,
    );
    const [first, last] = soundingRange(mixFill(bar, plan).getChannelData(0).subarray(RATE));
    expect(first / RATE).toBeCloseTo(0.1, 3);
    expect((last - first) / RATE).toBeCloseTo(soundsSec, 2);
  });

  test("a step just before the bar line rings on into the tail", () => {
    const bar = constantAudio(0.5, 2);
    const plan = planFill(
      analysis,
      testFill(() => [makeStep(0.999, rawSlice(0, 0.3), 1)]),
      bar,
    );
    const [, last] = soundingRange(mixFill(bar, plan).getChannelData(0));
    expect(last / RATE).toBeCloseTo(1 + 0.999 + 0.3, 2);
  });

  test("a fill peaking at 1.5 is held at 0.99 from the fill's start; the bar before keeps its level", () => {
    const bar = constantAudio(0.5, 2);
    const plan = planFill(
      analysis,
      testFill(() => [makeStep(0.2, rawSlice(0, 0.3), 3)]),
      bar,
    );
    const final = mixFill(bar, plan).getChannelData(0);
    expect(peakOf(final, RATE)).toBeCloseTo(0.99, 6);
    expect(peakOf(final, 0, RATE)).toBeCloseTo(0.5, 6);
  });

  test("a reversed slice plays the bar backwards", () => {
    const bar = audioOf(2, (n) => n / (2 * RATE));
    const plan = planFill(
      analysis,
      testFill(() => [makeStep(0, rawSlice(0.5, 0.1), 1, { reverse: true })], 1),
      bar,
    );
    const final = mixFill(bar, plan).getChannelData(0);
    const at = Math.round(1.5 * RATE);
    // Past the 2 ms fade-in: the slice's last samples come first and fall.
    expect(final[at + 200]).toBeCloseTo((0.6 * RATE - 1 - 200) / (2 * RATE), 4);
    expect(final[at + 300]).toBeLessThan(final[at + 200]);
  });
});

describe("assemblePhrase", () => {
  test("a mono loop gives a stereo phrase with identical channels", () => {
    const bar = audioOf(2, (n) => Math.sin(n / 30) * (n % 12000 < 3000 ? 0.8 : 0.05));
    const analysis = makeAnalysis(
      [makeHit(0, "low"), makeHit(0.5, "mid"), makeHit(1, "high")],
      BPM,
    );
    const plan = planFill(
      analysis,
      testFill((ctx) => [makeStep(0, ctx.slices[1], 1, { rate: 0.8 })]),
      bar,
    );
    const phrase = assemblePhrase(bar, mixFill(bar, plan), plan);
    expect(phrase.numberOfChannels).toBe(2);
    expect(phrase.length).toBe(4 * RATE);
    const [left, right] = [phrase.getChannelData(0), phrase.getChannelData(1)];
    expect(left.every((value, n) => value === right[n])).toBe(true);
    expect(peakOf(phrase.getChannelData(0))).toBeGreaterThan(0.5);
  });

  // A hit 20 ms before the bar line: pass 1 is playable to 1.979 s.
  test.each([
    ["on a cut bar pass 1 rings 0.12 s on, to the end of the bar buffer", 2, 1.975, 2],
    ["on a bar cut from a longer loop pass 1 stops at its playable point", 4, 1.94, 1.979],
  ])("%s", (_, bufferSec, soundingSec, silentFromSec) => {
    const bar = constantAudio(0.5, bufferSec);
    const analysis = makeAnalysis([makeHit(0, "mid"), makeHit(1.98, "mid")], BPM, bufferSec);
    const plan = planFill(
      analysis,
      testFill(() => [], 4),
      bar,
    );
    const phrase = assemblePhrase(bar, mixFill(bar, plan), plan).getChannelData(0);
    expect(phrase[Math.round(soundingSec * RATE)]).toBeGreaterThan(0.4);
    expect(peakOf(phrase, Math.round(silentFromSec * RATE))).toBe(0);
  });

  test("a phrase above full scale is scaled as a whole to 0.99", () => {
    const bar = makeAudioData([new Float32Array(2 * RATE).fill(0.5)], RATE);
    bar.getChannelData(0)[RATE] = 2;
    const plan = planFill(
      makeAnalysis([makeHit(0, "mid")], BPM),
      testFill(() => []),
      bar,
    );
    const phrase = assemblePhrase(bar, mixFill(bar, plan), plan).getChannelData(0);
    expect(peakOf(phrase)).toBeCloseTo(0.99, 6);
    expect(phrase[RATE / 2]).toBeCloseTo((0.5 * 0.99) / 2, 6);
  });
});
