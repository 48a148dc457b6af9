import { describe, expect, test, vi } from "vitest";
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import {
  decodeLoop,
  decodeResource,
  LOOP_TOO_LONG_MESSAGE,
  LoopTooLongError,
  MAX_LOOP_SEC,
  resampleBuffer,
} from "./decodeLoop.ts";
import type { AudioPlatform } from "../platform/audioPlatform.ts";
import { nodeAudioPlatform } from "../platform/nodeAudioPlatform.ts";
import { writeWav } from "../export/wavWriter.ts";
import { fmtBody, riffChunk, riffFile, writeAiff16 } from "../testing/fileFixtures.ts";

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

  const mono = (audio: AudioData) => makeAudioData([audio.getChannelData(0)], audio.sampleRate);
  /** The file's header rewritten to say four channels (the writer keeps at most two). */
  const asFourChannels = (bytes: Uint8Array) => {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    view.setUint16(22, 4, true);
    view.setUint32(28, 48000 * 4 * 3, true);
    view.setUint16(32, 4 * 3, true);
    return bytes;
  };
  test.each([
    { file: "a 24-bit stereo WAV at 48 kHz", audio: tone(48000, 0.05), bits: 24, own: true },
    { file: "a float mono WAV at 48 kHz", audio: mono(tone(48000, 0.05)), bits: 32, own: true },
    { file: "a WAV at 44.1 kHz", audio: tone(44100, 0.05), bits: 24, own: false },
    { file: "a four-channel WAV at 48 kHz", audio: tone(48000, 0.05), bits: 24, own: false },
  ] as const)("$file is read as written: $own", async ({ file, audio, bits, own }) => {
    const written = writeWav(audio, bits);
    const bytes = file.startsWith("a four") ? asFourChannels(written) : written;
    const asked: number[] = [];
    const platform: AudioPlatform = {
      ...nodeAudioPlatform,
      decodeAtRate: (given, rate) => (
        asked.push(rate),
        nodeAudioPlatform.decodeAtRate(given, rate)
      ),
    };
    const decoded = await decodeResource(platform, bytes);
    expect(asked).toEqual(own ? [] : [48000]);
    if (own) {
      // The samples as written, exactly: what the platform decoder gives for these files.
      expect(decoded.numberOfChannels).toBe(audio.numberOfChannels);
      for (let c = 0; c < audio.numberOfChannels; c++)
        expect(decoded.getChannelData(c)).toEqual(
          (
            await nodeAudioPlatform.decodeAtRate(writeWav(audio, bits).slice().buffer, 48000)
          ).getChannelData(c),
        );
    }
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

describe("loops longer than ten minutes", () => {
  const LOW_RATE = 3000;
  /** A silent 8-bit mono WAV of `frames` at 3 kHz (small: one byte a frame). */
  const wav8 = (frames: number) =>
    riffFile([
      riffChunk("fmt ", fmtBody(1, 1, LOW_RATE, 8)),
      riffChunk("data", new Uint8Array(frames).fill(128)),
    ]);
  /** A FLAC stream header stating `frames` at 44100 Hz, with no audio after it. */
  const flacStating = (frames: number) => {
    const out = new Uint8Array(42);
    out.set([0x66, 0x4c, 0x61, 0x43, 0x80, 0, 0, 34]);
    out.set([0x0a, 0xc4, 0x42], 18); // 44100 Hz, 2 channels, 16 bits
    out[21] = 0xf0 | Math.floor(frames / 4294967296);
    new DataView(out.buffer).setUint32(22, frames % 4294967296, false);
    return out;
  };
  const limitFrames = MAX_LOOP_SEC * LOW_RATE;

  /** Counts decodes; answers `decoded` (or the node decode of the bytes). */
  function countingPlatform(decoded?: AudioData): AudioPlatform & { decodes: number } {
    const platform = {
      decodes: 0,
      async decodeAtRate(bytes: ArrayBuffer, rateHz: number) {
        platform.decodes++;
        return decoded ?? nodeAudioPlatform.decodeAtRate(bytes, rateHz);
      },
      async decodeLive(bytes: ArrayBuffer) {
        platform.decodes++;
        return decoded ?? nodeAudioPlatform.decodeLive(bytes);
      },
      renderAtRate: nodeAudioPlatform.renderAtRate,
    };
    return platform;
  }

  /** Audio that claims `length` frames and fails the test if its samples are read. */
  const longAudio = (length: number, sampleRate: number): AudioData => ({
    sampleRate,
    length,
    duration: length / sampleRate,
    numberOfChannels: 2,
    getChannelData() {
      throw new Error("samples were read");
    },
  });

  test.each([
    ["a WAV", wav8(limitFrames + 2)],
    ["an AIFF", writeAiff16([new Float32Array(limitFrames + 2)], LOW_RATE)],
    ["a FLAC", flacStating(44100 * MAX_LOOP_SEC + 2)],
  ])("%s whose header states more is refused before decoding", async (_kind, bytes) => {
    for (const decode of [decodeLoop, decodeResource]) {
      const platform = countingPlatform();
      const outcome = decode(platform, bytes);
      await expect(outcome).rejects.toThrow(LOOP_TOO_LONG_MESSAGE);
      await expect(outcome).rejects.toBeInstanceOf(LoopTooLongError);
      expect(platform.decodes).toBe(0);
    }
  });

  test("exactly ten minutes loads", async () => {
    const audio = await decodeLoop(nodeAudioPlatform, wav8(limitFrames), LOW_RATE);
    expect(audio.length).toBe(limitFrames);
  });

  test("a header whose data size runs past the file is judged by the data present", async () => {
    const bytes = wav8(LOW_RATE);
    new DataView(bytes.buffer).setUint32(40, 0xfffffff0, true);
    expect((await decodeLoop(nodeAudioPlatform, bytes, LOW_RATE)).length).toBe(LOW_RATE);
  });

  test("a format that does not state its length is refused after decoding, without a retry", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    for (const decode of [decodeLoop, decodeResource]) {
      const platform = countingPlatform(longAudio(48000 * MAX_LOOP_SEC + 2, 48000));
      await expect(decode(platform, new Uint8Array(64), 48000)).rejects.toThrow(
        LOOP_TOO_LONG_MESSAGE,
      );
      expect(platform.decodes).toBe(1);
    }
    expect(warn).not.toHaveBeenCalled();
    warn.mockRestore();
  });

  test("the live fallback refuses a long decode before resampling it", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const platform = {
      ...failingOffline(),
      decodeLive: async () => longAudio(44100 * MAX_LOOP_SEC + 2, 44100),
      renderAtRate: async () => {
        throw new Error("resampled");
      },
    };
    await expect(decodeLoop(platform, new Uint8Array(64), 48000)).rejects.toBeInstanceOf(
      LoopTooLongError,
    );
    warn.mockRestore();
  });
});
