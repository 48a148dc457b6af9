import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, test } from "vitest";
import { syntheticLoop } from "../engine/testing/syntheticLoop.ts";
import { readWav } from "../engine/intake/wavReader.ts";
import { writeWav } from "../engine/export/wavWriter.ts";
import { encodeWav, type EncodedFormat } from "../engine/platform/encodedFixtures.ts";
import { ToolError } from "./cli.ts";
import { render } from "./render.ts";

const dir = mkdtempSync(join(tmpdir(), "render-"));
const loopPath = join(dir, "groove 100bpm.wav");
writeFileSync(loopPath, writeWav(syntheticLoop({ bpm: 100, bars: 2 }).audio, 24));
const out = (name: string) => join(dir, name);

afterAll(() => rmSync(dir, { recursive: true, force: true }));

describe("render", () => {
  // At 100 BPM a bar is 2.4 s; "roll" replaces two beats (1.2 s) and rings 0.4 s past the bar.
  test.each([
    ["the phrase at 24 bits", ["--bits", "24"], 4.8, 24],
    ["the fill alone with its tail at 16 bits", ["--scope", "fill", "--bits", "16"], 1.6, 16],
    ["the phrase of bar 2 at 32-bit float", ["--bar", "2", "--bits", "32"], 4.8, 32],
  ])("writes %s", async (_, extra, seconds, bits) => {
    const path = out(`roll-${bits}.wav`);
    const summary = await render([loopPath, "--fill", "roll", "--out", path, ...extra]);
    expect(summary).toMatch(/^roll on bar \d of 2 at 100 BPM/);
    const bytes = new Uint8Array(readFileSync(path));
    expect(bytes[34]).toBe(bits);
    const wav = readWav(bytes);
    expect(wav?.sampleRate).toBe(48000);
    expect(wav?.length).toBe(Math.round(seconds * 48000));
  });

  test.each(["mp3", "flac", "ogg"] as EncodedFormat[])(
    "reads the loop from %s as from the WAV it was made from",
    async (format) => {
      const encoded = encodeWav(loopPath, format);
      const path = out(`roll-from-${format}.wav`);
      const summary = await render([encoded, "--fill", "roll", "--out", path]);
      const fromWav = await render([loopPath, "--fill", "roll", "--out", out("roll-ref.wav")]);
      expect(summary).toBe(fromWav);
      const wav = readWav(new Uint8Array(readFileSync(path)));
      expect(wav?.sampleRate).toBe(48000);
      expect(wav?.length).toBe(4.8 * 48000);
    },
    30_000,
  );

  test("writes the MIDI file of the same scope on the chosen map", async () => {
    const path = out("roll.mid");
    await render([loopPath, "--fill", "roll", "--midi", path, "--map", "bfd", "--scope", "fill"]);
    const bytes = readFileSync(path);
    expect(bytes.subarray(0, 4).toString("latin1")).toBe("MThd");
    expect(bytes.includes(Buffer.from("groove 100bpm \x14 Snare Roll"))).toBe(true);
  });

  test.each([
    [["--fill", "roll", "--out", "x"], "usage"],
    [[loopPath, "--out", "x"], "usage"],
    [[loopPath, "--fill", "roll"], "give --out"],
    [[loopPath, "--fill", "nope", "--out", "x"], 'unknown fill "nope"'],
    [[loopPath, "--fill", "roll", "--midi", "x", "--map", "zz"], 'unknown map "zz"'],
    [[loopPath, "--fill", "roll", "--out", "x", "--scope", "all"], "--scope must be one of"],
    [[loopPath, "--fill", "roll", "--out", "x", "--bits", "8"], "--bits must be one of"],
    [[loopPath, "--fill", "roll", "--out", "x", "--bar", "0"], "--bar must be a whole number"],
  ])("refuses %j with one line", async (args, message) => {
    const run = render(args);
    await expect(run).rejects.toBeInstanceOf(ToolError);
    await expect(run).rejects.toThrow(message);
  });

  test("an undecodable file exits non-zero with one line and no stack trace", () => {
    const junk = out("junk.wav");
    writeFileSync(junk, "not audio at all");
    const result = spawnSync(
      "npx",
      ["tsx", "tools/render.ts", junk, "--fill", "roll", "--out", out("j.wav")],
      {
        cwd: join(import.meta.dirname, ".."),
        encoding: "utf8",
      },
    );
    expect(result.status).toBe(1);
    expect(result.stderr.trim().split("\n")).toEqual([
      `cannot decode ${junk}: not a readable WAV, AIFF, FLAC, MP3 or Ogg Vorbis file`,
    ]);
  }, 60_000);
});
