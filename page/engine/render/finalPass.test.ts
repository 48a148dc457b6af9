import { expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { finalPassOnRead } from "./finalPass.ts";

const RATE = 1000;

test("the shape is known unread; the first read renders once and later reads share it", () => {
  let renders = 0;
  const final = finalPassOnRead({ sampleRate: RATE, length: 3, numberOfChannels: 2 }, () => {
    renders++;
    return makeAudioData([Float32Array.of(1, 2, 3), Float32Array.of(4, 5, 6)], RATE);
  });
  expect([final.length, final.numberOfChannels, final.sampleRate, renders]).toEqual([
    3,
    2,
    RATE,
    0,
  ]);
  expect(final.duration).toBeCloseTo(0.003, 12);
  expect(Array.from(final.getChannelData(1))).toEqual([4, 5, 6]);
  expect(final.getChannelData(0)).toBe(final.getChannelData(0));
  expect(renders).toBe(1);
  expect(() => final.getChannelData(2)).toThrow(RangeError);
});
