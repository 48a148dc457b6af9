import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, test } from "vitest";
import { HOP } from "../engine/analysis/envelope.ts";
import { writeWav } from "../engine/export/wavWriter.ts";
import { encodeWav, type EncodedFormat } from "../engine/platform/encodedFixtures.ts";
import { syntheticLoop } from "../engine/testing/syntheticLoop.ts";
import { analyse } from "./analyse.ts";
import { ToolError } from "./cli.ts";

const dir = mkdtempSync(join(tmpdir(), "analyse-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function wavFile(name: string, rateHz: number): string {
  const path = join(dir, name);
  writeFileSync(path, writeWav(syntheticLoop({ bpm: 120, bars: 2, sampleRate: rateHz }).audio, 16));
  return path;
}

const loopWav = wavFile("groove_120bpm.wav", 48000);

describe("analyse", () => {
  test.each(["mp3", "flac", "ogg"] as EncodedFormat[])(
    "finds the WAV's hits in its %s copy, within one hop",
    async (format) => {
      const wav = await analyse([loopWav]);
      const encoded = await analyse([encodeWav(loopWav, format)]);
      expect(encoded.sampleRate).toBe(48000);
      expect(encoded.bpm).toBe(120);
      expect(encoded.hits.map((h) => h.band)).toEqual(wav.hits.map((h) => h.band));
      encoded.hits.forEach((hit, i) => {
        expect(Math.abs(hit.time - wav.hits[i].time)).toBeLessThanOrEqual(HOP / 48000 + 1e-4);
      });
      // Gapless: no encoder delay or padding survives the decode. The FLAC decoder now and then
      // loses a short last frame (under 4096 samples; see the rate table below), never adds one.
      const lost = wav.durationSec - encoded.durationSec;
      if (format === "flac") expect(lost).toBeLessThan(4096 / 48000);
      else expect(Math.abs(lost)).toBeLessThan(0.003);
      expect(lost).toBeGreaterThan(-0.003);
    },
    30_000,
  );

  // The page decodes a dropped file at the working rate of its export rate setting: 48 kHz by
  // default, never above the file's own rate, 48 kHz when the file states none (Ogg).
  test.each([
    ["a 44.1 kHz WAV", "wav", 44100, [], 44100, 44100],
    ["a 96 kHz WAV", "wav", 96000, [], 48000, 96000],
    ["a 96 kHz WAV at the source setting", "wav", 96000, ["--rate", "source"], 96000, 96000],
    ["a 44.1 kHz MP3", "mp3", 44100, [], 44100, 44100],
    ["a 44.1 kHz Ogg Vorbis", "ogg", 44100, [], 48000, null],
    ["a 44.1 kHz FLAC at 96 kHz", "flac", 44100, ["--rate", "96000"], 44100, 44100],
  ] as [string, "wav" | EncodedFormat, number, string[], number, number | null][])(
    "works %s at the page's rate",
    async (_, format, rateHz, extra, workingHz, sourceHz) => {
      const wav = wavFile(`rate-${rateHz}-${format}-${extra.length}.wav`, rateHz);
      const path = format === "wav" ? wav : encodeWav(wav, format);
      const report = await analyse([path, "--bpm", "120", ...extra]);
      expect(report.sampleRate).toBe(workingHz);
      expect(report.sourceRate).toBe(sourceHz);
      // The FLAC decoder now and then loses a short last frame (under 4096 samples) when the
      // dithered noise in it holds a false frame sync; every other format keeps every sample.
      const lost = 4 - report.durationSec;
      if (format === "flac") expect(lost).toBeLessThan(4096 / rateHz);
      else expect(report.durationSec).toBeCloseTo(4, 2);
      expect(lost).toBeGreaterThan(-0.005);
    },
    30_000,
  );

  test.each([
    [[], "usage"],
    [[loopWav, "--rate", "22050"], "--rate must be one of source, 44100, 48000, 88200, 96000"],
    [[join(dir, "missing.mp3")], "cannot read"],
  ])("refuses %j with one line", async (args, message) => {
    const run = analyse(args);
    await expect(run).rejects.toBeInstanceOf(ToolError);
    await expect(run).rejects.toThrow(message);
  });
});
