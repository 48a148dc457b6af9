import { describe, expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { bytesToBase64 } from "../core/base64.ts";
import { readWavLayout } from "../intake/wavReader.ts";
import { base64Sliced, finishNow, writeWavSliced } from "./slicedEncode.ts";
import { WAV_TOO_LARGE_MESSAGE, writeWav } from "./wavWriter.ts";

/** A buffer with samples that reach past full scale, NaN and ±∞, which every slice must treat alike. */
function audio(frames: number, channels: number) {
  const data = Array.from({ length: channels }, (_, c) =>
    Float32Array.from({ length: frames }, (_, i) => Math.sin(i * 0.37 + c) * 1.3),
  );
  data[0][3] = NaN;
  data[0][frames - 1] = Infinity;
  return makeAudioData(data, 48000);
}

describe("writeWavSliced", () => {
  test.each([
    [24, 1000, 2, 7],
    [24, 1000, 2, 1000],
    [24, 1001, 2, 100],
    [32, 999, 2, 64],
    [32, 10, 1, 3],
    [24, 500, 3, 77],
  ] as const)(
    "%i-bit, %i frames of %i channels, %i frames a slice: the one-shot file byte for byte",
    (depth, frames, channels, slice) => {
      const buffer = audio(frames, channels);
      const work = writeWavSliced(buffer, depth, slice);
      let slices = 1;
      let step = work.next();
      for (; !step.done; step = work.next()) slices++;
      expect(slices).toBe(Math.ceil(frames / slice));
      expect([...step.value]).toEqual([...writeWav(buffer, depth)]);
    },
  );

  test("16-bit: the one-shot file's header and layout, with its own dither", () => {
    const buffer = audio(1000, 2);
    const sliced = finishNow(writeWavSliced(buffer, 16, 64));
    const whole = writeWav(buffer, 16);
    expect(sliced.length).toBe(whole.length);
    expect([...sliced.subarray(0, 44)]).toEqual([...whole.subarray(0, 44)]);
    expect(readWavLayout(sliced)).toEqual(readWavLayout(whole));
  });

  test("a file too large for WAV is refused before any work", () => {
    const huge = { sampleRate: 48000, length: 2 ** 30, duration: 0, numberOfChannels: 2 };
    const work = writeWavSliced({ ...huge, getChannelData: () => new Float32Array(0) }, 24);
    expect(() => work.next()).toThrow(WAV_TOO_LARGE_MESSAGE);
  });
});

describe("base64Sliced", () => {
  test.each([
    [0, 3],
    [1, 3],
    [2, 3],
    [10, 3],
    [1000, 300],
    [1001, 301],
    [1002, 2],
  ])("%i bytes, %i a slice: the one-shot text", (length, slice) => {
    const bytes = new Uint8Array(length).map((_, i) => (i * 89 + 13) & 0xff);
    expect(finishNow(base64Sliced(bytes, slice))).toBe(bytesToBase64(bytes));
  });
});
