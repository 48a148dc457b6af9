import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import { base64ToBytes, bytesToBase64 } from "../core/base64.ts";
import { fmtBody, riffChunk, riffFile } from "../testing/fileFixtures.ts";
import { seededRandom } from "../testing/syntheticLoop.ts";
import { readWav, wavFromBase64 } from "../intake/wavReader.ts";
import { WAV_TOO_LARGE_MESSAGE, wavToBase64, writeWav, type WavBitDepth } from "./wavWriter.ts";

function ramp(channels: number, frames: number, rateHz: number) {
  const random = seededRandom(frames * 31 + channels);
  const data = Array.from({ length: channels }, () =>
    Float32Array.from({ length: frames }, () => random() * 1.8 - 0.9),
  );
  return makeAudioData(data, rateHz);
}

const text = (bytes: Uint8Array, at: number) => String.fromCharCode(...bytes.subarray(at, at + 4));
const u32 = (bytes: Uint8Array, at: number) => new DataView(bytes.buffer).getUint32(at, true);
const u16 = (bytes: Uint8Array, at: number) => new DataView(bytes.buffer).getUint16(at, true);

describe("writeWav layout", () => {
  test("24-bit header and full-scale extremes", () => {
    const bytes = writeWav(makeAudioData([new Float32Array([-1, 1, -2, 2])], 48000), 24);
    expect(bytes.length).toBe(44 + 12);
    expect([text(bytes, 0), text(bytes, 8), text(bytes, 12), text(bytes, 36)]).toEqual([
      "RIFF",
      "WAVE",
      "fmt ",
      "data",
    ]);
    expect([u32(bytes, 4), u32(bytes, 16), u16(bytes, 20), u16(bytes, 22)]).toEqual([48, 16, 1, 1]);
    expect([u32(bytes, 24), u32(bytes, 28), u16(bytes, 32), u16(bytes, 34)]).toEqual([
      48000, 144000, 3, 24,
    ]);
    expect(u32(bytes, 40)).toBe(12);
    const sample = (i: number) =>
      bytes[44 + 3 * i] | (bytes[45 + 3 * i] << 8) | (bytes[46 + 3 * i] << 16);
    expect([sample(0), sample(1), sample(2), sample(3)]).toEqual([
      0x800000, 0x7fffff, 0x800000, 0x7fffff,
    ]);
  });

  test("32-bit float has a fact chunk holding the frame count and keeps values beyond full scale", () => {
    const frames = 5;
    const bytes = writeWav(
      makeAudioData([new Float32Array([1.5, 0, 0, 0, -3]), new Float32Array(frames)], 44100),
      32,
    );
    expect(bytes.length).toBe(58 + frames * 2 * 4);
    expect([u32(bytes, 16), u16(bytes, 20), u16(bytes, 34), u16(bytes, 36)]).toEqual([
      18, 3, 32, 0,
    ]);
    expect([text(bytes, 38), u32(bytes, 42), u32(bytes, 46)]).toEqual(["fact", 4, frames]);
    expect([text(bytes, 50), u32(bytes, 54), u32(bytes, 4)]).toEqual(["data", 40, 90]);
    const view = new DataView(bytes.buffer);
    expect(view.getFloat32(58, true)).toBe(1.5);
    expect(view.getFloat32(58 + 8 * 4, true)).toBe(-3);
  });

  test.each([16, 24, 32] as const)("NaN and ±∞ are written as 0 at %i bits", (depth) => {
    const audio = makeAudioData([Float32Array.from([NaN, Infinity, -Infinity, 0.5])], 48000);
    const back = readWav(writeWav(audio, depth, () => 0.5))!.getChannelData(0);
    expect(Array.from(back.subarray(0, 3))).toEqual([0, 0, 0]);
    expect(back[3]).toBeCloseTo(0.5, 4);
    if (depth === 32) {
      const view = new DataView(writeWav(audio, 32).buffer);
      expect([0, 1, 2].map((i) => view.getFloat32(58 + 4 * i, true))).toEqual([0, 0, 0]);
    }
  });

  test("16-bit silence holds only -1, 0 and 1 from the dither", () => {
    const bytes = writeWav(makeAudioData([new Float32Array(4000)], 48000), 16);
    const view = new DataView(bytes.buffer);
    const values = new Set<number>();
    for (let at = 44; at < bytes.length; at += 2) values.add(view.getInt16(at, true));
    expect([...values].sort()).toEqual([-1, 0, 1]);
  });

  test("six channels are written as their first two", () => {
    const audio = ramp(6, 7, 48000);
    const back = readWav(writeWav(audio, 32))!;
    expect(back.numberOfChannels).toBe(2);
    expect(back.getChannelData(1)).toEqual(audio.getChannelData(1));
  });
});

/** Audio that claims `length` frames but has no samples: reading a channel fails the test. */
function hugeAudio(length: number, numberOfChannels: number): AudioData {
  return {
    sampleRate: 48000,
    numberOfChannels,
    get length() {
      return length;
    },
    get duration() {
      return length / 48000;
    },
    getChannelData() {
      throw new Error("samples were read");
    },
  };
}

describe("sizes beyond 32 bits", () => {
  // RIFF size = header − 8 + frames × channels × bytes; the first frame count past 2^32 − 1.
  test.each([
    [16, 1, Math.floor((0xffffffff - 36) / 2) + 1],
    [24, 2, Math.floor((0xffffffff - 36) / 6) + 1],
    [32, 2, Math.floor((0xffffffff - 50) / 8) + 1],
    [24, 6, 2 ** 32],
    [32, 1, 2 ** 40],
  ] as const)(
    "%i-bit, %i channels, %i frames is refused before anything is written",
    (depth, channels, frames) => {
      expect(() => writeWav(hugeAudio(frames, channels), depth)).toThrow(WAV_TOO_LARGE_MESSAGE);
      expect(() => wavToBase64(hugeAudio(frames, channels))).toThrow(Error);
    },
  );
});

const depths: [WavBitDepth, number][] = [
  [16, 2.5 / 32767],
  [24, 1.5 / 8388607],
  [32, 0],
];
const shapes = [1, 2, 3, 7, 127, 2049].flatMap((frames) =>
  [44100, 48000, 96000].flatMap((rate) => [1, 2].map((channels) => ({ frames, rate, channels }))),
);

describe.each(depths)("round trip at %i bits", (depth, tolerance) => {
  test.each(shapes)("$frames frames, $rate Hz, $channels ch", ({ frames, rate, channels }) => {
    const audio = ramp(channels, frames, rate);
    const back = readWav(writeWav(audio, depth, seededRandom(7)))!;
    expect([back.sampleRate, back.numberOfChannels, back.length]).toEqual([rate, channels, frames]);
    for (let c = 0; c < channels; c++) {
      const a = audio.getChannelData(c);
      const b = back.getChannelData(c);
      let worst = 0;
      for (let i = 0; i < frames; i++) worst = Math.max(worst, Math.abs(a[i] - b[i]));
      expect(worst).toBeLessThanOrEqual(tolerance + 1e-9);
    }
  });
});

describe("bridge form", () => {
  test("wavToBase64 is the 24-bit file in base64 and wavFromBase64 reads it back", () => {
    const audio = ramp(2, 70000, 48000);
    const text64 = wavToBase64(audio);
    expect(base64ToBytes(text64)).toEqual(writeWav(audio, 24));
    const back = wavFromBase64(text64)!;
    expect(back.length).toBe(70000);
    expect(Math.abs(back.getChannelData(1)[69999] - audio.getChannelData(1)[69999])).toBeLessThan(
      2e-7,
    );
  });

  test.each([
    [1, [0, 128, 255, 64], [[-1, 0, 127 / 128, -0.5]]],
    [
      2,
      [0, 255, 128, 192],
      [
        [-1, 0],
        [127 / 128, 0.5],
      ],
    ],
  ])("an 8-bit file of %i channels is read as unsigned bytes", (channels, data, expected) => {
    const bytes = riffFile([
      riffChunk("fmt ", fmtBody(1, channels, 22050, 8)),
      riffChunk("data", Uint8Array.from(data)),
    ]);
    const audio = wavFromBase64(bytesToBase64(bytes))!;
    expect([audio.numberOfChannels, audio.length]).toEqual([channels, 4 / channels]);
    expect(expected.map((_, c) => Array.from(audio.getChannelData(c)))).toEqual(expected);
  });

  test("a 32-bit integer PCM file is read as integers, not floats", () => {
    const data = new Uint8Array(Int32Array.from([-2147483648, 1073741824, 0]).buffer);
    const bytes = riffFile([riffChunk("fmt ", fmtBody(1, 1, 48000, 32)), riffChunk("data", data)]);
    expect(Array.from(wavFromBase64(bytesToBase64(bytes))!.getChannelData(0))).toEqual([
      -1, 0.5, 0,
    ]);
  });

  test.each([
    "",
    "not base64!",
    "UklGRg==",
    btoa("RIFF....WAVEjunk"),
    bytesToBase64(writeWav(makeAudioData([new Float32Array(0)], 48000))),
  ])("unreadable answer %j gives nothing", (answer) => expect(wavFromBase64(answer)).toBeNull());
});

const hasSox = (() => {
  try {
    execFileSync("sox", ["--version"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
})();

describe.skipIf(!hasSox)("files read by sox", () => {
  const dir = mkdtempSync(join(tmpdir(), "wav-"));
  test.each([
    [16, "16-bit Signed Integer PCM"],
    [24, "24-bit Signed Integer PCM"],
    [32, "32-bit Floating Point PCM"],
  ] as const)("%i-bit", (depth, encoding) => {
    const path = join(dir, `t${depth}.wav`);
    writeFileSync(path, writeWav(ramp(2, 2049, 44100), depth));
    const info = execFileSync("sox", ["--i", path], { encoding: "utf8" });
    expect(info).toMatch(/Channels\s*:\s*2/);
    expect(info).toMatch(/Sample Rate\s*:\s*44100/);
    expect(info).toMatch(/= 2049 samples/);
    expect(info).toContain(encoding);
  });
});
