import { describe, expect, test } from "vitest";
import { makeAudioData } from "./audioData.ts";
import { analyseBar, detectHits, pickingConstants, pickWideFrames } from "./detectHits.ts";
import { addStroke, seededRandom, syntheticLoop } from "./testing/syntheticLoop.ts";

const RATE = 48000;

function strokes(
  seconds: number,
  list: [voice: "low" | "mid" | "high", atSec: number, gain: number][],
) {
  const x = new Float32Array(Math.round(seconds * RATE));
  const random = seededRandom(3);
  for (const [voice, atSec, gain] of list)
    addStroke(x, voice, Math.round(atSec * RATE), RATE, gain, random);
  return makeAudioData([x], RATE);
}

describe("detectHits", () => {
  test("silence: no hits and an all-zero, unnormalised flux", () => {
    const result = detectHits(makeAudioData([new Float32Array(RATE)], RATE));
    expect(result.onsets).toEqual([]);
    expect(result.flux.every((v) => v === 0)).toBe(true);
    expect(result.fluxHopSec).toBe(256 / RATE);
  });

  test("a buffer under 512 samples has one frame and no hits", () => {
    const x = Float32Array.from({ length: 500 }, (_, i) => (i === 100 ? 1 : 0));
    const result = detectHits(makeAudioData([x], RATE));
    expect(result.flux.length).toBe(1);
    expect(result.onsets).toEqual([]);
  });

  test("finds the strokes of a groove with their voices", () => {
    const { audio } = syntheticLoop({ bars: 1 });
    const hits = detectHits(audio, 0.5).onsets;
    const at = (sec: number) => hits.find((h) => Math.abs(h.time - sec) < 0.02);
    expect(at(0)?.voices).toContain("low");
    expect(at(0.5)?.voices).toContain("mid");
    expect(at(1.5)?.voices).toContain("mid");
    for (const h of hits) expect(Math.round(h.time * RATE) % 256).toBe(0);
    expect(Math.max(...hits.map((h) => h.velocity))).toBe(127);
  });

  test("two snare strokes 30 ms apart give one hit", () => {
    const hits = detectHits(
      strokes(1, [
        ["mid", 0.3, 1],
        ["mid", 0.33, 1],
      ]),
    ).onsets;
    expect(hits.filter((h) => h.time > 0.25 && h.time < 0.4)).toHaveLength(1);
  });

  test("a quiet kick 60 ms after a snare is added by the kick band", () => {
    const hits = detectHits(
      strokes(1, [
        ["mid", 0.3, 1],
        ["high", 0.3, 1],
        ["low", 0.36, 0.2],
      ]),
    ).onsets;
    const kick = hits.find((h) => h.origin === "kick");
    expect(kick).toMatchObject({ band: "low", voices: ["low"] });
    expect(kick!.vels.low).toBeGreaterThan(0);
  });

  test("a kick struck with a snare is not added again by the kick band", () => {
    const hits = detectHits(
      strokes(1, [
        ["mid", 0.3, 1],
        ["low", 0.3, 1],
      ]),
    ).onsets;
    expect(hits).toHaveLength(1);
    expect(hits[0].origin).toBe("wide");
    expect(hits[0].voices).toContain("low");
  });

  test("no band hit lies within 40 ms of another hit", () => {
    for (const seed of [1, 2, 3]) {
      const hits = detectHits(syntheticLoop({ bars: 2, seed, bpm: 97 }).audio).onsets;
      for (const band of hits.filter((h) => h.origin !== "wide")) {
        expect(hits.filter((h) => h !== band && Math.abs(h.time - band.time) < 0.04)).toEqual([]);
      }
    }
  });

  test("every channel is read: a stroke on the right channel alone is found", () => {
    const right = strokes(1, [["mid", 0.4, 1]]).getChannelData(0);
    const hits = detectHits(makeAudioData([new Float32Array(right.length), right], RATE)).onsets;
    expect(hits.some((h) => Math.abs(h.time - 0.4) < 0.02)).toBe(true);
  });
});

describe("wide-band masking", () => {
  // Flux peaks at frame 10 (1.0) and 19 frames later (0.101 s: the mask has decayed to 0.259).
  function framesFor(second: number) {
    const flux = new Float32Array(200);
    flux[10] = 1;
    flux[29] = second;
    const env = Float64Array.from({ length: 200 }, (_, f) => (f > 10 ? 1 : 0) + (f > 29 ? 1 : 0));
    return pickWideFrames(flux, [env], pickingConstants(0.65, RATE));
  }

  test.each([
    [0.3, [10, 29]],
    [0.22, [10]],
  ])("a second peak of %f after 101 ms → frames %j", (second, expected) => {
    expect(framesFor(second)).toEqual(expected);
  });

  test("a peak closer than the least gap (8 frames at 48 kHz) is skipped", () => {
    const flux = new Float32Array(200);
    flux[10] = 1;
    flux[17] = 1;
    const env = Float64Array.from({ length: 200 }, (_, f) => f);
    expect(pickWideFrames(flux, [env], pickingConstants(0.65, RATE))).toEqual([10]);
  });
});

describe("analyseBar", () => {
  test("analyses at sensitivity 0.5 and records the tempo and length", () => {
    const { audio } = syntheticLoop({ bars: 1, bpm: 100 });
    const bar = analyseBar(audio, 100);
    expect(bar.bpm).toBe(100);
    expect(bar.duration).toBeCloseTo(2.4, 6);
    expect(bar.onsets).toEqual(detectHits(audio, 0.5).onsets);
  });
});
