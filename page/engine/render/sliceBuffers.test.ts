import { expect, test } from "vitest";
import { rawSlice } from "./fillSteps.ts";
import { makeSliceCache, sliceAudio, sliceKey } from "./sliceBuffers.ts";
import { audioOf } from "../testing/fillFixtures.ts";

const RATE = 48000;
const bar = audioOf(1, (n) => n / RATE);

test("a slice is cut from ⌊start × r⌋ for ⌊dur × r⌋ samples with a 2 ms fade-in and 12 ms fade-out", () => {
  const [audio] = sliceAudio(bar, rawSlice(0.5, 0.1), false, 1);
  expect(audio.length).toBe(4800);
  expect(audio[0]).toBe(0);
  expect(audio[48]).toBeCloseTo(0.5 * (0.5 + 48 / RATE), 6);
  expect(audio[96]).toBeCloseTo(0.5 + 96 / RATE, 6);
  expect(audio[4799]).toBe(0);
  expect(audio[4799 - 288]).toBeCloseTo(0.5 * (0.5 + (4799 - 288) / RATE), 6);
});

test("a reversed slice gets the same fades on its reversed audio", () => {
  const [audio] = sliceAudio(bar, rawSlice(0.5, 0.1), true, 1);
  expect(audio[0]).toBe(0);
  expect(audio[200]).toBeCloseTo(0.5 + (4799 - 200) / RATE, 6);
  expect(audio[4799]).toBe(0);
});

test.each([
  ["a slice running past the end stops there", 0.95, 0.2, 2400],
  ["a slice past the end is one silent sample", 2, 0.1, 1],
  ["a tiny slice keeps one sample", 0.5, 0, 1],
])("%s", (_, start, dur, length) => {
  const [audio] = sliceAudio(bar, rawSlice(start, dur), false, 1);
  expect(audio.length).toBe(length);
  if (start >= 1) expect(audio[0]).toBe(0);
});

test("a mono bar fills both channels; the cache builds each slice and direction once", () => {
  const audioOfSlice = makeSliceCache(bar, 2);
  const first = audioOfSlice(rawSlice(0.25, 0.05), false);
  expect(first[1]).toEqual(first[0]);
  expect(audioOfSlice(rawSlice(0.250000001, 0.05), false)).toBe(first);
  expect(audioOfSlice(rawSlice(0.25, 0.05), true)).not.toBe(first);
  expect(sliceKey(rawSlice(0.25, 0.05), true)).toBe("0.25000:0.05000:true");
});
