import { describe, expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { decodeAudioFile } from "./decodeAudioFile.ts";
import { fmtBody, riffChunk, riffFile, writeAiff16 } from "../testing/fileFixtures.ts";
import { writeWav } from "../export/wavWriter.ts";

describe("decodeAudioFile", () => {
  test("keeps every channel of a WAV (the bridge reader keeps two)", () => {
    const channels = Array.from({ length: 6 }, (_, c) => Float32Array.from([c / 10, -c / 10]));
    const bytes = riffFile([
      riffChunk("fmt ", fmtBody(3, 6, 32000, 32)),
      riffChunk(
        "data",
        new Uint8Array(
          Float32Array.from([0, 0.1, 0.2, 0.3, 0.4, 0.5, -0, -0.1, -0.2, -0.3, -0.4, -0.5]).buffer,
        ),
      ),
    ]);
    const audio = decodeAudioFile(bytes)!;
    expect([audio.numberOfChannels, audio.length, audio.sampleRate]).toEqual([6, 2, 32000]);
    expect(audio.getChannelData(5)[1]).toBeCloseTo(channels[5][1], 6);
  });

  test("reads 8-bit unsigned PCM", () => {
    const bytes = riffFile([
      riffChunk("fmt ", fmtBody(1, 1, 8000, 8)),
      riffChunk("data", Uint8Array.from([0, 128, 255])),
    ]);
    expect(Array.from(decodeAudioFile(bytes)!.getChannelData(0))).toEqual([-1, 0, 127 / 128]);
  });

  test("reads a 16-bit AIFF", () => {
    const left = Float32Array.from([0.5, -0.25, 0]);
    const right = Float32Array.from([-1, 0.125, 0.75]);
    const audio = decodeAudioFile(writeAiff16([left, right], 44100))!;
    expect([audio.numberOfChannels, audio.length, audio.sampleRate]).toEqual([2, 3, 44100]);
    expect(Array.from(audio.getChannelData(1))).toEqual(Array.from(right));
  });

  test("a written WAV comes back", () => {
    const audio = makeAudioData([Float32Array.from([0.25, -0.5])], 48000);
    expect(Array.from(decodeAudioFile(writeWav(audio, 32))!.getChannelData(0))).toEqual([
      0.25, -0.5,
    ]);
  });

  test.each([
    [
      "unknown format tag",
      riffFile([riffChunk("fmt ", fmtBody(2, 1, 8000, 4)), riffChunk("data", new Uint8Array(4))]),
    ],
    [
      "no channels",
      riffFile([riffChunk("fmt ", fmtBody(1, 0, 8000, 16)), riffChunk("data", new Uint8Array(4))]),
    ],
    ["no data chunk", riffFile([riffChunk("fmt ", fmtBody(1, 1, 8000, 16))])],
    [
      "33 channels",
      riffFile([riffChunk("fmt ", fmtBody(1, 33, 8000, 8)), riffChunk("data", new Uint8Array(66))]),
    ],
    [
      "less than one frame of data",
      riffFile([riffChunk("fmt ", fmtBody(1, 2, 8000, 16)), riffChunk("data", new Uint8Array(3))]),
    ],
    [
      "a rate below the decoder's range",
      riffFile([riffChunk("fmt ", fmtBody(1, 1, 2999, 8)), riffChunk("data", new Uint8Array(4))]),
    ],
    ["not audio", new TextEncoder().encode("hello, this is not audio at all")],
  ])("%s gives null", (_name, bytes) => {
    expect(decodeAudioFile(bytes)).toBeNull();
  });
});
