import { expect, test } from "vitest";
import { makeAudioData } from "./audioData.ts";
import { mixToMono } from "./mixToMono.ts";

/** The mean as a 32-bit sum built channel by channel in the output, then scaled there. */
function meanInPlace(channels: Float32Array[]): Float32Array {
  const out = new Float32Array(channels[0].length);
  for (const channel of channels) for (let i = 0; i < out.length; i++) out[i] += channel[i];
  for (let i = 0; i < out.length; i++) out[i] *= 1 / channels.length;
  return out;
}

test.each([1, 2, 3])("%i channels mix to their mean with its 32-bit rounding", (count) => {
  const channels = Array.from({ length: count }, (_, c) =>
    Float32Array.from([-0, 0, 1e-8, 0.1 * (c + 1), -0.7, 1 / 3, 0.9999999 * (c % 2 ? 1 : -1)]),
  );
  const mono = mixToMono(makeAudioData(channels, 48000));
  expect(Array.from(mono).map((x) => Object.is(x, -0))).toEqual(
    Array.from(meanInPlace(channels)).map((x) => Object.is(x, -0)),
  );
  expect(mono).toEqual(meanInPlace(channels));
});
