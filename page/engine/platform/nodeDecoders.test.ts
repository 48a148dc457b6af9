import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, test, vi } from "vitest";
import type { AudioData } from "../core/audioData.ts";
import { writeWav } from "../export/wavWriter.ts";
import { readWav } from "../intake/wavReader.ts";
import { syntheticLoop, seededRandom } from "../testing/syntheticLoop.ts";
import { encodeWav, type EncodedFormat } from "./encodedFixtures.ts";
import { nodeAudioPlatform } from "./nodeAudioPlatform.ts";
import { decodeCompressed } from "./nodeDecoders.ts";

const dir = mkdtempSync(join(tmpdir(), "node-decoders-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

/** One bar at 120 BPM (2 s) as a 16-bit WAV, and the audio written into it. */
function wavFixture(name: string, rateHz: number, channels: number) {
  const { audio } = syntheticLoop({ bpm: 120, bars: 1, sampleRate: rateHz, channels });
  const path = join(dir, `${name}.wav`);
  writeFileSync(path, writeWav(audio, 16));
  return { path, audio };
}

/** The lag in −range..range samples at which `decoded` lines up best with `reference`. */
function bestLag(reference: Float32Array, decoded: Float32Array, range: number): number {
  let best = -Infinity;
  let bestAt = 0;
  for (let lag = -range; lag <= range; lag++) {
    let sum = 0;
    for (let i = Math.max(0, -lag); i < reference.length && i + lag < decoded.length; i++) {
      sum += reference[i] * decoded[i + lag];
    }
    if (sum > best) [best, bestAt] = [sum, lag];
  }
  return bestAt;
}

/** Largest difference between two channels over their common length. */
function maxDifference(a: Float32Array, b: Float32Array): number {
  let worst = 0;
  for (let i = 0; i < Math.min(a.length, b.length); i++)
    worst = Math.max(worst, Math.abs(a[i] - b[i]));
  return worst;
}

const decodeFile = (path: string): Promise<AudioData> =>
  decodeCompressed(new Uint8Array(readFileSync(path)));

describe("node decoders", () => {
  // The error logging of the WebAssembly decoders is theirs; these tests read the outcomes.
  vi.spyOn(console, "error").mockImplementation(() => undefined);

  test.each([
    ["mp3", 44100, 2],
    ["mp3", 48000, 1],
    ["flac", 44100, 1],
    ["flac", 48000, 2],
    ["ogg", 44100, 2],
    ["ogg", 48000, 1],
  ] as [EncodedFormat, number, number][])(
    "%s at %i Hz with %i channels keeps the WAV's rate, channels, length and timing",
    async (format, rateHz, channels) => {
      const wav = wavFixture(`${format}-${rateHz}-${channels}`, rateHz, channels);
      const decoded = await decodeFile(encodeWav(wav.path, format));
      expect(decoded.sampleRate).toBe(rateHz);
      expect(decoded.numberOfChannels).toBe(channels);
      // Gapless: the MP3's encoder delay and padding are gone, as are Vorbis's.
      expect(decoded.length).toBe(wav.audio.length);
      const reference = wav.audio.getChannelData(0);
      expect(bestLag(reference, decoded.getChannelData(0), 1200)).toBe(0);
      if (format === "flac") {
        // Lossless: the samples of the 16-bit WAV itself (the decoder scales by 1/32767, so
        // within one step of 1/32768 rather than equal).
        const written = readWav(new Uint8Array(readFileSync(wav.path)));
        const difference = maxDifference(written!.getChannelData(0), decoded.getChannelData(0));
        expect(difference).toBeLessThan(1 / 32768);
      }
    },
    30_000,
  );

  test("the platform resamples a 44.1 kHz MP3 to the working rate", async () => {
    const wav = wavFixture("resampled", 44100, 2);
    const bytes = readFileSync(encodeWav(wav.path, "mp3"));
    const audio = await nodeAudioPlatform.decodeAtRate(bytes.buffer.slice(0), 48000);
    expect(audio.sampleRate).toBe(48000);
    expect(audio.length).toBe(Math.ceil(wav.audio.duration * 48000));
  });

  test.each([
    ["no audio at all", new TextEncoder().encode("not audio at all, just words")],
    ["an Ogg stream of another codec", oggOpusHead()],
    ["random bytes behind a frame sync", junkWithFrameSync()],
    ["a FLAC signature and nothing else", Uint8Array.from([0x66, 0x4c, 0x61, 0x43, 0, 0, 0, 0])],
  ])("rejects %s", async (_, bytes) => {
    await expect(decodeCompressed(bytes)).rejects.toBeInstanceOf(Error);
    await expect(nodeAudioPlatform.decodeAtRate(bytes.slice().buffer, 48000)).rejects.toThrow(
      /not a readable WAV, AIFF, FLAC, MP3 or Ogg Vorbis file/,
    );
  });
});

/** The first page of an Ogg Opus stream: "OggS", one segment, an "OpusHead" packet. */
function oggOpusHead(): Uint8Array {
  const bytes = new Uint8Array(27 + 1 + 19);
  bytes.set([0x4f, 0x67, 0x67, 0x53], 0);
  bytes[26] = 1;
  bytes[27] = 19;
  bytes.set(new TextEncoder().encode("OpusHead"), 28);
  return bytes;
}

/** 20 kB of noise that begins with a valid MPEG-1 layer III frame header. */
function junkWithFrameSync(): Uint8Array {
  const random = seededRandom(7);
  const bytes = Uint8Array.from({ length: 20000 }, () => Math.floor(random() * 256));
  bytes.set([0xff, 0xfb, 0x90, 0x64], 0);
  return bytes;
}
