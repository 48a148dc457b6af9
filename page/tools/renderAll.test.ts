import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, test } from "vitest";
import { builtInFills } from "../engine/library/builtInFills.ts";
import { syntheticLoop } from "../engine/testing/syntheticLoop.ts";
import { readWav } from "../engine/intake/wavReader.ts";
import { writeWav } from "../engine/export/wavWriter.ts";
import { encodeWav } from "../engine/platform/encodedFixtures.ts";
import { ToolError } from "./cli.ts";
import { renderAll } from "./renderAll.ts";

const dir = mkdtempSync(join(tmpdir(), "render-all-"));
const loopPath = join(dir, "groove_120bpm.wav");
writeFileSync(loopPath, writeWav(syntheticLoop({ bpm: 120, bars: 2 }).audio, 24));

afterAll(() => rmSync(dir, { recursive: true, force: true }));

describe("render-all", () => {
  test("writes all 90 phrases as WAV, named as the page names exports", async () => {
    const out = join(dir, "wav");
    const { paths, summary } = await renderAll([loopPath, "--out", out, "--bits", "16"]);
    expect(summary).toContain("bar 1 of 2 at 120 BPM");
    expect(paths).toHaveLength(90);
    expect(readdirSync(out)).toHaveLength(90);
    expect(paths[0]).toBe(join(out, "groove_120bpm - Linear Run.wav"));
    expect(paths[builtInFills.findIndex((f) => f.id === "teenspirit")]).toBe(
      join(out, "groove_120bpm - Smells Like.wav"),
    );
    const phrase = readWav(new Uint8Array(readFileSync(paths[0])));
    expect(phrase?.sampleRate).toBe(48000);
    expect(phrase?.length).toBe(4 * 48000);
  }, 120_000);

  test("writes all 90 phrases as MIDI on the chosen map and bar", async () => {
    const out = join(dir, "midi");
    const { paths } = await renderAll([
      loopPath,
      "--out",
      out,
      "--format",
      "midi",
      "--map",
      "bfd",
      "--bar",
      "2",
    ]);
    expect(paths).toHaveLength(90);
    expect(paths[89]).toBe(join(out, "groove_120bpm - Halftime Shuffle.mid"));
    const bytes = readFileSync(paths[0]);
    expect(bytes.subarray(0, 4).toString("latin1")).toBe("MThd");
  }, 60_000);

  test("reads a FLAC loop, naming the exports after the FLAC file", async () => {
    const out = join(dir, "from-flac");
    const flac = encodeWav(loopPath, "flac");
    const { paths } = await renderAll([flac, "--out", out, "--format", "midi"]);
    expect(paths[0]).toBe(join(out, "groove_120bpm - Linear Run.mid"));
  }, 60_000);

  test.each([
    [["--out", "x"], "usage"],
    [[loopPath], "usage"],
    [[loopPath, "--out", "x", "--map", "nope"], 'unknown map "nope"'],
    [[loopPath, "--out", "x", "--format", "mp3"], "--format must be one of wav, midi"],
    [[loopPath, "--out", "x", "--bar", "3"], "--bar must be a whole number from 1 to 2"],
    [[join(dir, "missing.wav"), "--out", "x"], "cannot read"],
  ])("refuses %j with one line", async (args, message) => {
    const run = renderAll(args);
    await expect(run).rejects.toBeInstanceOf(ToolError);
    await expect(run).rejects.toThrow(message);
  });
});
