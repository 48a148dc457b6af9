/**
 * Properties of every intake reader over seeded random bytes: plain noise, noise behind the
 * headers of each known format, files built from random header fields, and valid files with
 * bytes overwritten or cut short. None of them throws past its contract, none gives a NaN or
 * infinite sample, and none answers more audio than a small multiple of the bytes it was given.
 */
import { afterAll, beforeAll, describe, expect, test, vi } from "vitest";
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import { bytesToBase64 } from "../core/base64.ts";
import { writeWav } from "../export/wavWriter.ts";
import { nodeAudioPlatform } from "../platform/nodeAudioPlatform.ts";
import { extended80, writeAiff16 } from "../testing/fileFixtures.ts";
import { seededRandom } from "../testing/syntheticLoop.ts";
import { decodeAudioFile } from "./decodeAudioFile.ts";
import { decodeLoop } from "./decodeLoop.ts";
import {
  MAX_DECODE_RATE_HZ,
  MIN_DECODE_RATE_HZ,
  sniffSourceRate,
  sniffStatedLength,
} from "./sourceRate.ts";
import { wavFromBase64 } from "./wavReader.ts";

const CASES = 300;

/** A seeded source of the building blocks of random files. */
function generator(seed: number) {
  const random = seededRandom(seed);
  const int = (n: number) => Math.floor(random() * n);
  const pick = <T>(items: readonly T[]): T => items[int(items.length)];
  const bytes = (n: number) => Uint8Array.from({ length: n }, () => int(256));
  return { random, int, pick, bytes };
}
type Generator = ReturnType<typeof generator>;

const ascii = (text: string) => Uint8Array.from(text, (ch) => ch.charCodeAt(0));

function concat(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/** A chunk with a stated size that may differ from its body (little- or big-endian). */
function chunk(id: string, body: Uint8Array, statedSize: number, littleEndian: boolean) {
  const head = new Uint8Array(8);
  head.set(ascii(id));
  new DataView(head.buffer).setUint32(4, statedSize >>> 0, littleEndian);
  return concat([head, body]);
}

/** A size field: mostly true, sometimes odd, huge or zero. */
const sizeOf = (g: Generator, body: Uint8Array) =>
  g.pick([body.length, body.length, body.length + 1, 0, 0xffffffff, g.int(2 ** 32)]);

const RATES = [0, 1, 2999, 3000, 8000, 44100, 48000, 768000, 768001, 2 ** 31, 4294967295];
const BITS = [0, 1, 4, 8, 12, 16, 20, 24, 32, 33, 64, 65535];

/**
 * A RIFF file of random chunks: mostly a plausible format (PCM or float, a usable rate, a true
 * frame size) over random sample bytes, otherwise any field values and size fields.
 */
function randomWav(g: Generator): Uint8Array {
  const plausible = g.random() < 0.6;
  const fmt = new Uint8Array(plausible ? 16 : g.pick([16, 18, 40, 14]));
  const view = new DataView(fmt.buffer);
  const [tag, bits] = plausible
    ? g.pick([
        [1, 8],
        [1, 16],
        [1, 24],
        [1, 32],
        [3, 32],
        [3, 64],
        [0xfffe, 16],
      ] as const)
    : [g.pick([1, 3, 6, 7, 2, 0x55, 0xfffe, g.int(65536)]), g.pick(BITS)];
  const channels = plausible ? 1 + g.int(6) : g.pick([0, 1, 2, 3, 6, 8, 255, 65535]);
  const frameBytes = channels * Math.ceil(bits / 8);
  if (fmt.length >= 16) {
    view.setUint16(0, tag, true);
    view.setUint16(2, channels, true);
    view.setUint32(4, plausible ? g.pick([8000, 22050, 44100, 96000]) : g.pick(RATES), true);
    view.setUint16(12, plausible ? frameBytes : g.pick([0, 1, frameBytes, g.int(65536)]), true);
    view.setUint16(14, bits, true);
  }
  if (fmt.length >= 40) fmt.set(g.bytes(2), 24);
  const data = g.bytes(g.int(600));
  const sized = (body: Uint8Array) => (plausible ? body.length : sizeOf(g, body));
  const chunks = [chunk("fmt ", fmt, sized(fmt), true), chunk("data", data, sized(data), true)];
  if (g.random() < 0.3) chunks.unshift(chunk("LIST", g.bytes(5), 5, true), new Uint8Array(1));
  if (!plausible && g.random() < 0.2) chunks.reverse();
  return concat([ascii("RIFF"), g.bytes(4), ascii("WAVE"), ...chunks]);
}

/** An AIFF or AIFC file, plausible or not as for `randomWav`. */
function randomAiff(g: Generator): Uint8Array {
  const plausible = g.random() < 0.6;
  const isAifc = g.random() < 0.5;
  const comm = new Uint8Array(isAifc ? 22 : 18);
  const view = new DataView(comm.buffer);
  view.setUint16(0, plausible ? 1 + g.int(4) : g.pick([0, 1, 2, 6, 65535]));
  view.setUint32(2, plausible ? g.int(300) : g.pick([0, 1, 100, 2 ** 31, g.int(2 ** 32)]));
  view.setUint16(6, plausible ? g.pick([8, 16, 24, 32]) : g.pick(BITS));
  const rate = plausible ? g.pick([8000, 44100, 48000]) : g.pick(RATES);
  comm.set(plausible || g.random() < 0.8 ? extended80(rate) : g.bytes(10), 8);
  const kinds = plausible ? ["NONE", "twos", "sowt", "fl32"] : ["fl64", "ima4", "????", "NONE"];
  if (isAifc) comm.set(ascii(g.pick(kinds)), 18);
  const sound = concat([g.bytes(8), g.bytes(g.int(600))]);
  if (plausible || g.random() < 0.5) sound.fill(0, 0, 8);
  const sized = (body: Uint8Array) => (plausible ? body.length : sizeOf(g, body));
  return concat([
    ascii("FORM"),
    g.bytes(4),
    ascii(isAifc ? "AIFC" : "AIFF"),
    chunk("COMM", comm, sized(comm), false),
    chunk("SSND", sound, sized(sound), false),
  ]);
}

/** Noise behind the first bytes of a known format. */
function headedNoise(g: Generator): Uint8Array {
  const head = g.pick([
    "RIFF\xff\xff\xff\xffWAVE",
    "FORM\0\0\0\x20AIFC",
    "fLaC\0\0\0\x22",
    "fLaC\x80\0\0\x22",
    "ID3\x04\0\0\0\0\0\x10",
    "OggS\0\x02",
    "\0\0\0\x20ftypM4A ",
    "\xff\xfb\x94\0",
  ]);
  return concat([ascii(head), g.bytes(g.int(400))]);
}

/** A valid file with bytes overwritten, often cut short. */
function damaged(g: Generator): Uint8Array {
  const frames = g.pick([1, 7, 100]);
  const channels = Array.from({ length: g.pick([1, 2]) }, () =>
    Float32Array.from({ length: frames }, () => g.random() * 2 - 1),
  );
  const audio = makeAudioData(channels, g.pick([8000, 44100, 96000]));
  const file = g.pick([
    () => writeWav(audio, g.pick([16, 24, 32] as const), g.random),
    () => writeAiff16(channels, audio.sampleRate),
  ])();
  for (let k = g.int(6); k > 0; k--) file[g.int(Math.min(file.length, 64))] = g.int(256);
  return g.random() < 0.5 ? file.slice(0, g.int(file.length + 1)) : file;
}

/** `CASES` files of every kind, the same on every run. */
function corpus(seed: number): Uint8Array[] {
  const g = generator(seed);
  const kinds = [
    () => g.bytes(g.int(300)),
    () => randomWav(g),
    () => randomAiff(g),
    () => headedNoise(g),
    () => damaged(g),
  ];
  return Array.from({ length: CASES }, (_, k) => kinds[k % kinds.length]());
}

function expectSane(audio: AudioData, inputBytes: number, maxChannels = Infinity): void {
  expect(audio.numberOfChannels).toBeGreaterThanOrEqual(1);
  expect(audio.numberOfChannels).toBeLessThanOrEqual(maxChannels);
  expect(audio.sampleRate).toBeGreaterThanOrEqual(MIN_DECODE_RATE_HZ);
  expect(audio.sampleRate).toBeLessThanOrEqual(MAX_DECODE_RATE_HZ);
  // Every sample of an uncompressed file takes at least one byte.
  expect(audio.numberOfChannels * audio.length).toBeLessThanOrEqual(inputBytes);
  expectFinite(audio);
}

function expectFinite(audio: AudioData): void {
  for (let c = 0; c < audio.numberOfChannels; c++) {
    expect(audio.getChannelData(c).every(Number.isFinite)).toBe(true);
  }
}

describe("the header sniffers", () => {
  test.each([1, 2])("seed %i: a rate in the decoder's range or null, never a throw", (seed) => {
    for (const bytes of corpus(seed)) {
      const rate = sniffSourceRate(bytes);
      if (rate !== null) {
        expect(Number.isInteger(rate)).toBe(true);
        expect(rate).toBeGreaterThanOrEqual(MIN_DECODE_RATE_HZ);
        expect(rate).toBeLessThanOrEqual(MAX_DECODE_RATE_HZ);
      }
      const stated = sniffStatedLength(bytes);
      if (stated !== null) {
        expect(Number.isSafeInteger(stated.frames) && stated.frames >= 0).toBe(true);
        expect(stated.rateHz).toBeGreaterThanOrEqual(MIN_DECODE_RATE_HZ);
        expect(stated.rateHz).toBeLessThanOrEqual(MAX_DECODE_RATE_HZ);
        // Uncompressed files never state more frames than they hold bytes.
        if (bytes[0] !== 0x66) expect(stated.frames).toBeLessThanOrEqual(bytes.length);
      }
    }
  });
});

describe("the readers", () => {
  test.each([3, 4])("seed %i: decodeAudioFile gives sane audio or null", (seed) => {
    for (const bytes of corpus(seed)) {
      const audio = decodeAudioFile(bytes);
      if (audio) expectSane(audio, bytes.length);
    }
  });

  test.each([5, 6])("seed %i: wavFromBase64 gives sane audio or null", (seed) => {
    for (const bytes of corpus(seed)) {
      const audio = wavFromBase64(bytesToBase64(bytes));
      if (audio) {
        expect(audio.numberOfChannels).toBeLessThanOrEqual(2);
        expect(audio.numberOfChannels * audio.length).toBeLessThanOrEqual(bytes.length);
        expect(audio.length).toBeGreaterThan(0);
        expectFinite(audio);
      }
    }
  });

  test("wavFromBase64 of random text is null or audio, never a throw", () => {
    const g = generator(7);
    const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= \n!é";
    for (let k = 0; k < CASES; k++) {
      const text = Array.from({ length: g.int(200) }, () => g.pick([...alphabet])).join("");
      const audio = wavFromBase64(text);
      if (audio) expectFinite(audio);
    }
  });
});

describe("decodeLoop on the node platform", () => {
  beforeAll(() => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
  });
  afterAll(() => {
    vi.restoreAllMocks();
  });

  test.each([8, 9])(
    "seed %i: resolves with finite audio at the target rate, or rejects with an Error",
    async (seed) => {
      const g = generator(seed * 101);
      for (const bytes of corpus(seed)) {
        const targetHz = g.pick([8000, 44100, 48000, 96000]);
        const outcome = await decodeLoop(nodeAudioPlatform, bytes, targetHz).then(
          (audio) => ({ audio }),
          (error: unknown) => ({ error }),
        );
        if ("error" in outcome) {
          expect(outcome.error).toBeInstanceOf(Error);
          continue;
        }
        const { audio } = outcome;
        expect(audio.sampleRate).toBe(targetHz);
        expectFinite(audio);
        // The lowest rate a file can state bounds how far a resample can stretch it; a compressed
        // frame of a few dozen bytes may hold a thousand frames.
        const bound = Math.ceil(((bytes.length * targetHz) / MIN_DECODE_RATE_HZ) * 16) + 1;
        expect(audio.length * audio.numberOfChannels).toBeLessThanOrEqual(bound);
      }
    },
  );
});
