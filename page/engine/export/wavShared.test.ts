import { expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { bytesToBase64 } from "../core/base64.ts";
import { cutView } from "../render/assemblePhrase.ts";
import { sharedBase64, wavToBase64, writeWav, writeWavShared } from "./wavWriter.ts";

function tone(frames: number, seed: number) {
  const channels = [new Float32Array(frames), new Float32Array(frames)];
  channels.forEach((data, c) => {
    for (let i = 0; i < frames; i++) data[i] = Math.sin(i * seed + c) * 0.5;
  });
  return makeAudioData(channels, 48000);
}

test("the same samples at the same depth are encoded once: the bytes writeWav makes", () => {
  const audio = tone(4800, 0.01);
  const first = writeWavShared(audio, 24);
  expect(Buffer.compare(first, writeWav(audio, 24))).toBe(0);
  expect(writeWavShared(audio, 24)).toBe(first);
  // A view over the same memory and range (the export's cut of the whole phrase) is the same.
  expect(writeWavShared(cutView(audio, 0, audio.duration), 24)).toBe(first);
});

test.each([
  { case: "other depth", other: (a: ReturnType<typeof tone>) => [a, 32] as const },
  {
    case: "a shorter view",
    other: (a: ReturnType<typeof tone>) => [cutView(a, 0, a.duration / 2), 24] as const,
  },
  {
    case: "equal samples in other memory",
    other: (a: ReturnType<typeof tone>) =>
      [
        makeAudioData(
          [0, 1].map((c) => a.getChannelData(c).slice()),
          48000,
        ),
        24,
      ] as const,
  },
])("$case is encoded anew", ({ other }) => {
  const audio = tone(2400, 0.02);
  const first = writeWavShared(audio, 24);
  const [otherAudio, depth] = other(audio);
  const second = writeWavShared(otherAudio, depth);
  expect(second).not.toBe(first);
  expect(Buffer.compare(second, writeWav(otherAudio, depth))).toBe(0);
});

test("16-bit files are dithered anew each time, never shared", () => {
  const audio = tone(2400, 0.03);
  expect(writeWavShared(audio, 16)).not.toBe(writeWavShared(audio, 16));
});

test("the base64 of a shared file is the file's, for the voice and the export alike", () => {
  const audio = tone(3000, 0.04);
  const text = wavToBase64(audio);
  expect(text).toBe(bytesToBase64(writeWav(audio, 24)));
  expect(sharedBase64(writeWavShared(audio, 24))).toBe(text);
  const loose = new Uint8Array([1, 2, 3, 4]);
  expect(sharedBase64(loose)).toBe("AQIDBA==");
});
