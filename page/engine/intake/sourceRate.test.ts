import { describe, expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { sniffSourceRate, sniffStatedLength, workingRate, type RateSetting } from "./sourceRate.ts";
import { fmtBody, riffChunk, riffFile, writeAiff16 } from "../testing/fileFixtures.ts";
import { writeWav } from "../export/wavWriter.ts";

function mp3Frame(): Uint8Array {
  // MPEG-1 layer III, 128 kbit/s, 48000 Hz (rate index 1).
  return new Uint8Array([0xff, 0xfb, 0x94, 0x00, 0, 0, 0, 0]);
}

function withId3(tagBytes: number, body: Uint8Array): Uint8Array {
  const out = new Uint8Array(10 + tagBytes + body.length);
  out.set([0x49, 0x44, 0x33, 4, 0, 0]);
  out.set(
    [(tagBytes >> 21) & 0x7f, (tagBytes >> 14) & 0x7f, (tagBytes >> 7) & 0x7f, tagBytes & 0x7f],
    6,
  );
  out.set(body, 10 + tagBytes);
  return out;
}

function flacHeader(rateHz: number): Uint8Array {
  const out = new Uint8Array(42);
  out.set([0x66, 0x4c, 0x61, 0x43, 0x00, 0, 0, 34]);
  out[18] = rateHz >> 12;
  out[19] = (rateHz >> 4) & 0xff;
  out[20] = ((rateHz & 0xf) << 4) | 0x02;
  return out;
}

const ascii = (s: string) => Uint8Array.from(s, (ch) => ch.charCodeAt(0));

describe("sniffSourceRate", () => {
  test.each([
    ["a written WAV", writeWav(makeAudioData([new Float32Array(8)], 96000)), 96000],
    [
      '"fmt " after an odd-sized chunk',
      riffFile([riffChunk("LIST", new Uint8Array(5)), riffChunk("fmt ", fmtBody(1, 2, 22050, 16))]),
      22050,
    ],
    ["a WAV without fmt", riffFile([riffChunk("data", new Uint8Array(32))]), null],
    ["a WAV whose rate is 0", riffFile([riffChunk("fmt ", fmtBody(1, 1, 0, 16))]), null],
    ["AIFF 44100", writeAiff16([new Float32Array(4)], 44100), 44100],
    ["AIFF 48000", writeAiff16([new Float32Array(4)], 48000), 48000],
    ["FLAC 96000", flacHeader(96000), 96000],
    ["FLAC 44100", flacHeader(44100), 44100],
    ["MP3 behind a 2 KB ID3 tag", withId3(2048, mp3Frame()), 48000],
    ["MP3 without a tag", Uint8Array.from([...new Uint8Array(20), ...mp3Frame()]), 48000],
    [
      "no header in the first 8192 bytes",
      withId3(0, Uint8Array.from([...new Uint8Array(8200), ...mp3Frame()])),
      null,
    ],
    [
      "invalid headers skipped",
      Uint8Array.from([0xff, 0xe9, 0x94, 0, 0xff, 0xfb, 0xf4, 0, ...mp3Frame()]),
      48000,
    ],
    ["M4A", ascii("\0\0\0\x20ftypM4A \0\0\0\0M4A mp42isom"), null],
    ["Ogg", ascii("OggS\0\x02\0\0\0\0\0\0\0\0\xff\xfb\x94\0"), null],
    ["fewer than 16 bytes", mp3Frame(), null],
  ])("%s", (_name, bytes, expected) => {
    expect(sniffSourceRate(bytes)).toBe(expected);
  });

  const wavAt = (rateHz: number) => riffFile([riffChunk("fmt ", fmtBody(1, 1, rateHz, 16))]);
  test.each([
    ["WAV", wavAt, 1, null],
    ["WAV", wavAt, 2999, null],
    ["WAV", wavAt, 3000, 3000],
    ["WAV", wavAt, 768000, 768000],
    ["WAV", wavAt, 768001, null],
    ["WAV", wavAt, 4_000_000_000, null],
    ["AIFF", (r: number) => writeAiff16([new Float32Array(4)], r), 1, null],
    ["AIFF", (r: number) => writeAiff16([new Float32Array(4)], r), 2 ** 40, null],
    ["FLAC", flacHeader, 1, null],
    ["FLAC", flacHeader, 1_000_000, null],
  ])(
    "a %s header stating %i Hz gives %s (the decoder's range)",
    (_kind, file, rateHz, expected) => {
      expect(sniffSourceRate(file(rateHz))).toBe(expected);
    },
  );
});

describe("sniffStatedLength", () => {
  const stereo = (frames: number) => [new Float32Array(frames), new Float32Array(frames)];
  const flacStating = (frames: number) => {
    const out = flacHeader(48000);
    out[21] = Math.floor(frames / 4294967296);
    new DataView(out.buffer).setUint32(22, frames % 4294967296, false);
    return out;
  };
  const cut = (bytes: Uint8Array, keep: number) => bytes.slice(0, keep);
  test.each([
    ["a 16-bit WAV", writeWav(makeAudioData(stereo(1001), 44100), 16), [1001, 44100]],
    ["a 32-bit WAV", writeWav(makeAudioData(stereo(7), 96000), 32), [7, 96000]],
    [
      "a WAV cut short",
      cut(writeWav(makeAudioData(stereo(100), 48000), 24), 44 + 6 * 40 + 5),
      [40, 48000],
    ],
    [
      "a compressed WAV (ADPCM)",
      riffFile([riffChunk("fmt ", fmtBody(2, 1, 44100, 4)), riffChunk("data", new Uint8Array(64))]),
      null,
    ],
    [
      "a WAV at 1 Hz",
      riffFile([riffChunk("fmt ", fmtBody(1, 1, 1, 16)), riffChunk("data", new Uint8Array(64))]),
      null,
    ],
    ["a WAV without data", riffFile([riffChunk("fmt ", fmtBody(1, 1, 8000, 16))]), null],
    ["an AIFF", writeAiff16(stereo(33), 44100), [33, 44100]],
    ["an AIFF cut short", cut(writeAiff16(stereo(33), 44100), 54 + 4 * 10 + 1), [10, 44100]],
    ["a FLAC stating 2^33 + 5 samples", flacStating(2 ** 33 + 5), [2 ** 33 + 5, 48000]],
    ["a FLAC stating none", flacHeader(48000), null],
    ["an MP3", withId3(0, mp3Frame()), null],
  ])("%s", (_name, bytes, expected) => {
    const stated = sniffStatedLength(bytes);
    expect(stated && [stated.frames, stated.rateHz]).toEqual(expected);
  });
});

describe("workingRate", () => {
  test.each<[RateSetting, number | null, number]>([
    ["source", 44100, 44100],
    ["source", null, 48000],
    [96000, 44100, 44100],
    [48000, 44100, 44100],
    [48000, 96000, 48000],
    [88200, null, 88200],
    ["source", 1, 48000],
    ["source", 4_000_000_000, 48000],
    [96000, 2000, 96000],
    [44100, 1_000_000, 44100],
  ])("%s with source %s → %i", (setting, source, expected) => {
    expect(workingRate(setting, source)).toBe(expected);
  });
});
