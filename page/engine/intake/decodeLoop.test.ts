import { describe, expect, test, vi } from "vitest";
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import { decodeLoop, decodeResource, resampleBuffer } from "./decodeLoop.ts";
import type { AudioPlatform } from "../platform/audioPlatform.ts";
import { nodeAudioPlatform } from "../platform/nodeAudioPlatform.ts";
import { writeWav } from "../export/wavWriter.ts";

function tone(rateHz: number, seconds: number, freqHz = 440): AudioData {
  const n = Math.round(rateHz * seconds);
  const data = Float32Array.from(
    { length: n },
    (_, i) => 0.5 * Math.sin((2 * Math.PI * freqHz * i) / rateHz),
  );
  return makeAudioData([data, data.slice()], rateHz);
}

/** A platform whose offline decode always fails and whose live context runs at 44100 Hz. */
function failingOffline(): AudioPlatform & { closed: number } {
  const platform = {
    closed: 0,
    decodeAtRate: async () => {
      throw new Error("EncodingError");
    },
    async decodeLive(bytes: ArrayBuffer) {
      platform.closed++;
      return nodeAudioPlatform.decodeAtRate(bytes, 44100);
    },
    renderAtRate: nodeAudioPlatform.renderAtRate,
  };
  return platform;
}

describe("decodeLoop", () => {
  test("decodes at the target rate and leaves the caller's bytes intact", async () => {
    const bytes = writeWav(tone(44100, 0.5), 24);
    const copy = bytes.slice();
    const audio = await decodeLoop(nodeAudioPlatform, bytes, 48000);
    expect(audio.sampleRate).toBe(48000);
    expect(audio.length).toBe(24000);
    expect(bytes).toEqual(copy);
  });

  test("falls back to the live context, logs, and resamples to the target rate", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const platform = failingOffline();
    const audio = await decodeLoop(platform, writeWav(tone(48000, 0.25), 24), 96000);
    expect(audio.sampleRate).toBe(96000);
    expect(audio.length).toBe(24000);
    expect(platform.closed).toBe(1);
    expect(warn).toHaveBeenCalledWith(
      "offline decode failed, retrying on AudioContext:",
      expect.any(Error),
    );
    warn.mockRestore();
  });

  test("a file neither path can decode rejects", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await expect(decodeLoop(nodeAudioPlatform, new Uint8Array(100))).rejects.toThrow();
    warn.mockRestore();
  });
});

describe("decodeResource", () => {
  test("decodes at 48000, or keeps the live context's rate on fallback", async () => {
    const bytes = writeWav(tone(44100, 0.1), 16);
    expect((await decodeResource(nodeAudioPlatform, bytes)).sampleRate).toBe(48000);
    expect((await decodeResource(failingOffline(), bytes)).sampleRate).toBe(44100);
  });
});

describe("resampleBuffer", () => {
  test("a buffer at the target rate comes back unchanged", async () => {
    const audio = tone(48000, 0.01);
    expect(await resampleBuffer(nodeAudioPlatform, audio, 48000)).toBe(audio);
  });

  test("renders ⌈duration × rate⌉ frames and keeps a tone's level", async () => {
    const out = await resampleBuffer(nodeAudioPlatform, tone(44100, 0.2), 48000);
    expect(out.length).toBe(Math.ceil(0.2 * 48000));
    const mid = out.getChannelData(0).subarray(2000, 7000);
    const peak = mid.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
    expect(peak).toBeCloseTo(0.5, 2);
  });
});
