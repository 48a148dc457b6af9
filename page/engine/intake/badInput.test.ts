import { describe, expect, test } from "vitest";
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import { bytesToBase64 } from "../core/base64.ts";
import { detectHits } from "../analysis/detectHits.ts";
import { decodeAudioFile } from "./decodeAudioFile.ts";
import { decodeLoop, decodeResource } from "./decodeLoop.ts";
import { nodeAudioPlatform } from "../platform/nodeAudioPlatform.ts";
import { sniffSourceRate } from "./sourceRate.ts";
import { writeAiff16 } from "../testing/fileFixtures.ts";
import { seededRandom, syntheticLoop } from "../testing/syntheticLoop.ts";
import { readWav, wavFromBase64 } from "./wavReader.ts";
import { writeWav } from "../export/wavWriter.ts";

const random = seededRandom(42);
const randomBytes = (n: number) => Uint8Array.from({ length: n }, () => Math.floor(random() * 256));

/** Valid files, their truncations, and copies with a few bytes overwritten. */
function corpus(): Uint8Array[] {
  const audio = makeAudioData([new Float32Array(300).fill(0.5), new Float32Array(300)], 44100);
  const valid = [
    writeWav(audio, 16),
    writeWav(audio, 24),
    writeWav(audio, 32),
    writeAiff16([audio.getChannelData(0)], 44100),
  ];
  const out: Uint8Array[] = [];
  for (const file of valid) {
    for (const cut of [0, 1, 4, 8, 11, 12, 16, 20, 24, 36, 40, 44, 45, 57, 100])
      out.push(file.slice(0, cut));
    for (let k = 0; k < 40; k++) {
      const damaged = file.slice();
      for (let j = 0; j < 4; j++) damaged[Math.floor(random() * 60)] = Math.floor(random() * 256);
      out.push(damaged);
    }
  }
  for (let k = 0; k < 60; k++) out.push(randomBytes(Math.floor(random() * 200)));
  // Headers of every known kind followed by noise.
  for (const head of [
    "RIFF\xff\xff\xff\xffWAVE",
    "FORM\0\0\0\x20AIFC",
    "fLaC",
    "ID3\x04\0\0\x7f\x7f\x7f\x7f",
    "OggS",
  ]) {
    out.push(Uint8Array.from([...head].map((c) => c.charCodeAt(0)).concat([...randomBytes(64)])));
  }
  return out;
}

describe("random and truncated bytes", () => {
  const files = corpus();

  test("the sniffer answers a rate or null", () => {
    for (const bytes of files) {
      const rate = sniffSourceRate(bytes);
      expect(rate === null || (Number.isFinite(rate) && rate > 0)).toBe(true);
    }
  });

  test("the readers answer audio or null", () => {
    for (const bytes of files) {
      for (const audio of [readWav(bytes), decodeAudioFile(bytes)]) {
        if (audio) expect(audio.length).toBeGreaterThanOrEqual(0);
      }
    }
  });

  test("the node decoder resolves or rejects with an error", async () => {
    for (const bytes of files) {
      const outcome = await nodeAudioPlatform.decodeAtRate(bytes.slice().buffer, 48000).then(
        (audio) => audio.sampleRate,
        (error: unknown) => error,
      );
      expect(outcome === 48000 || outcome instanceof Error).toBe(true);
    }
  });
});

/** A 32-bit float WAV of `audio` with the given samples (frame, channel) overwritten. */
function floatWavWith(audio: AudioData, patches: [number, number, number][]): Uint8Array {
  const bytes = writeWav(audio, 32);
  const view = new DataView(bytes.buffer);
  for (const [frame, channel, value] of patches) {
    view.setFloat32(58 + (frame * audio.numberOfChannels + channel) * 4, value, true);
  }
  return bytes;
}

const allFinite = (audio: AudioData) =>
  Array.from({ length: audio.numberOfChannels }, (_, c) => audio.getChannelData(c)).every((d) =>
    d.every(Number.isFinite),
  );

describe("NaN and infinite samples", () => {
  const { audio } = syntheticLoop({ bars: 1 });
  const cleanHits = detectHits(audio).onsets.map((hit) => hit.time);
  // A NaN in the first kick's attack, +∞ and −∞ in the middle of the bar.
  const bytes = floatWavWith(audio, [
    [10, 0, NaN],
    [48000, 1, Infinity],
    [48001, 0, -Infinity],
  ]);

  test.each([
    ["decodeLoop", () => decodeLoop(nodeAudioPlatform, bytes, 48000)],
    ["decodeResource", () => decodeResource(nodeAudioPlatform, bytes)],
    ["decodeAudioFile", async () => decodeAudioFile(bytes)!],
    ["wavFromBase64", async () => wavFromBase64(bytesToBase64(bytes))!],
  ])("%s gives finite audio that still yields the loop's hits", async (_name, decode) => {
    const decoded = await decode();
    expect(allFinite(decoded)).toBe(true);
    expect(decoded.getChannelData(0)[10]).toBe(0);
    expect(cleanHits.length).toBeGreaterThan(4);
    expect(detectHits(decoded).onsets.map((hit) => hit.time)).toEqual(cleanHits);
  });

  test("a platform decode that answers NaN is cleaned too", async () => {
    const nan = makeAudioData([Float32Array.from([0.5, NaN, -Infinity, 0.25])], 48000);
    const platform = { ...nodeAudioPlatform, decodeAtRate: async () => nan };
    const decoded = await decodeLoop(platform, new Uint8Array(4), 48000);
    expect(Array.from(decoded.getChannelData(0))).toEqual([0.5, 0, 0, 0.25]);
  });
});
