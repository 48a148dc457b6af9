import { expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { cutBuffer } from "./assemblePhrase.ts";
import { summarizeWave } from "./summarizeWave.ts";
import { audioOf } from "../testing/fillFixtures.ts";

const RATE = 48000;

test("peaks are normalised to the loudest column; silent columns have no level", () => {
  const audio = audioOf(1, (n) => (n < RATE / 4 ? 0.4 : n < RATE / 2 ? 0.2 : 0));
  const summary = summarizeWave(audio, 4);
  expect(summary.peaks).toEqual([1, 0.5, 0, 0]);
});

test("with fewer frames than columns, columns share frames", () => {
  const audio = makeAudioData([Float32Array.of(0.1, -0.5, 0.25)], RATE);
  expect(summarizeWave(audio, 8).peaks).toEqual(
    [0.2, 0.2, 0.2, 1, 1, 1, 0.5, 0.5].map((p) => expect.closeTo(p, 6)),
  );
});

test("tone tells bright columns from dark ones, spread over the column range", () => {
  const audio = audioOf(1, (n) =>
    n < RATE / 2
      ? Math.sin((2 * Math.PI * 60 * n) / RATE)
      : Math.sin((2 * Math.PI * 6000 * n) / RATE),
  );
  const { tone } = summarizeWave(audio, 20);
  expect(Math.max(...tone.slice(1, 10))).toBeLessThan(0.1);
  expect(Math.min(...tone.slice(11))).toBeGreaterThan(0.9);
  expect(tone.every((t) => t >= 0 && t <= 1)).toBe(true);
});

test("the channels are mixed and only the given seconds are read", () => {
  const left = new Float32Array(RATE).fill(0.5);
  const right = new Float32Array(RATE).fill(-0.5);
  right.fill(0.5, RATE / 2);
  const summary = summarizeWave(makeAudioData([left, right], RATE), 2, 0.5);
  expect(summary.peaks).toEqual([0, 0]);
  expect(summary.tone).toEqual([0, 0]);
});

test.each([
  ["a stretch inside the buffer", 0.25, 0.5, 12000, 12000],
  ["a stretch running past the end", 0.75, 2, 36000, 12000],
  ["an empty stretch keeps one frame", 0.5, 0.5, 24000, 1],
  ["sub-sample bounds round outwards", 0.10001, 0.20001, 4800, 4801],
])("cutBuffer: %s", (_, from, to, firstFrame, frames) => {
  const audio = audioOf(1, (n) => n);
  const cut = cutBuffer(audio, from, to);
  expect(cut.length).toBe(frames);
  expect(cut.getChannelData(0)[0]).toBe(firstFrame);
});
