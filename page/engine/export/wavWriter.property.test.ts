/**
 * Round trips over seeded random audio: every depth the bridge reader takes (8, 16, 24-bit
 * integer and 32-bit float), 1 to 6 channels, odd lengths and random rates. Audio the writer can
 * write (16, 24, 32) goes through `writeWav`; the others are encoded here, sample by sample, and
 * must read back exactly.
 */
import { describe, expect, test } from "vitest";
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import { bytesToBase64 } from "../core/base64.ts";
import { wavFromBase64 } from "../intake/wavReader.ts";
import { fmtBody, riffChunk, riffFile } from "../testing/fileFixtures.ts";
import { seededRandom } from "../testing/syntheticLoop.ts";
import { writeWav, type WavBitDepth } from "./wavWriter.ts";

const LENGTHS = [1, 2, 3, 7, 127, 2049];
const CHANNELS = [1, 2, 3, 4, 5, 6];
const RATES = [3000, 8000, 22050, 44100, 48000, 96000, 192000, 768000];

/** Random audio, mostly within full scale, a few samples beyond it. */
function randomAudio(random: () => number, channels: number, frames: number): AudioData {
  const data = Array.from({ length: channels }, () =>
    Float32Array.from({ length: frames }, () =>
      random() < 0.02 ? (random() - 0.5) * 6 : random() * 2 - 1,
    ),
  );
  return makeAudioData(data, RATES[Math.floor(random() * RATES.length)]);
}

const cases = [1, 2].flatMap((seed) =>
  CHANNELS.flatMap((channels) => LENGTHS.map((frames) => ({ seed, channels, frames }))),
);

/** Largest difference the writer's depth allows, after clamping to full scale. */
const TOLERANCE: Record<WavBitDepth, number> = {
  16: 2.5 / 32767,
  24: 1.5 / 8388607,
  32: 0,
};

describe.each([16, 24, 32] as const)("writeWav at %i bits, read by wavFromBase64", (depth) => {
  test.each(cases)("seed $seed: $channels ch × $frames frames", ({ seed, channels, frames }) => {
    const random = seededRandom(seed * 1000 + channels * 10 + depth);
    const audio = randomAudio(random, channels, frames);
    const back = wavFromBase64(bytesToBase64(writeWav(audio, depth, random)))!;
    expect([back.sampleRate, back.numberOfChannels, back.length]).toEqual([
      audio.sampleRate,
      Math.min(2, channels),
      frames,
    ]);
    let worst = 0;
    for (let c = 0; c < back.numberOfChannels; c++) {
      const written = audio.getChannelData(c);
      const read = back.getChannelData(c);
      for (let i = 0; i < frames; i++) {
        const expected = depth === 32 ? written[i] : Math.max(-1, Math.min(1, written[i]));
        worst = Math.max(worst, Math.abs(read[i] - expected));
      }
    }
    expect(worst).toBeLessThanOrEqual(TOLERANCE[depth] + 1e-9);
  });
});

/** Encoders for one sample of each depth: the stored bytes and the value they stand for. */
const ENCODINGS = {
  8: (v: number) => {
    const q = Math.max(0, Math.min(255, Math.round(v * 128) + 128));
    return { bytes: [q], value: (q - 128) / 128 };
  },
  16: (v: number) => {
    const q = Math.max(-32768, Math.min(32767, Math.round(v * 32768)));
    return { bytes: [q & 0xff, (q >> 8) & 0xff], value: q / 32768 };
  },
  24: (v: number) => {
    const q = Math.max(-8388608, Math.min(8388607, Math.round(v * 8388608)));
    return { bytes: [q & 0xff, (q >> 8) & 0xff, (q >> 16) & 0xff], value: q / 8388608 };
  },
  32: (v: number) => {
    const f = new Float32Array([v]);
    return { bytes: [...new Uint8Array(f.buffer)], value: f[0] };
  },
} as const;

describe.each([8, 16, 24, 32] as const)(
  "a %i-bit file of any channel count, read by wavFromBase64",
  (bits) => {
    test.each(cases)("seed $seed: $channels ch × $frames frames", ({ seed, channels, frames }) => {
      const random = seededRandom(seed * 7919 + channels * 31 + bits);
      const audio = randomAudio(random, channels, frames);
      const data: number[] = [];
      const expected = Array.from(
        { length: Math.min(2, channels) },
        () => new Float32Array(frames),
      );
      for (let i = 0; i < frames; i++) {
        for (let c = 0; c < channels; c++) {
          const { bytes, value } = ENCODINGS[bits](audio.getChannelData(c)[i]);
          data.push(...bytes);
          if (c < 2) expected[c][i] = value;
        }
      }
      const file = riffFile([
        riffChunk("fmt ", fmtBody(bits === 32 ? 3 : 1, channels, audio.sampleRate, bits)),
        riffChunk("data", Uint8Array.from(data)),
      ]);
      const back = wavFromBase64(bytesToBase64(file))!;
      expect([back.sampleRate, back.numberOfChannels, back.length]).toEqual([
        audio.sampleRate,
        Math.min(2, channels),
        frames,
      ]);
      expected.forEach((values, c) => expect(back.getChannelData(c)).toEqual(values));
    });
  },
);
