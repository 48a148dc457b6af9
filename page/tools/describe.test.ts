import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe as suite, expect, test } from "vitest";
import { describeLocally } from "../engine/describe/describeLocally.ts";
import { writeWav } from "../engine/export/wavWriter.ts";
import { readWav } from "../engine/intake/wavReader.ts";
import { encodeWav } from "../engine/platform/encodedFixtures.ts";
import { syntheticLoop } from "../engine/testing/syntheticLoop.ts";
import { ToolError } from "./cli.ts";
import { describe } from "./describe.ts";

const dir = mkdtempSync(join(tmpdir(), "describe-"));
const loopPath = join(dir, "groove 100bpm.wav");
writeFileSync(loopPath, writeWav(syntheticLoop({ bpm: 100, bars: 2 }).audio, 24));
const out = (name: string) => join(dir, name);
const TEXT = "triplet snare fill into a crash";

afterAll(() => rmSync(dir, { recursive: true, force: true }));

suite("describe", () => {
  test("prints the described fill: label, blurb and one row per step", async () => {
    const { spec, text, summary } = await describe([TEXT]);
    expect(spec).toEqual(describeLocally(TEXT).spec);
    const lines = text.split("\n");
    expect(lines[0]).toBe(`${spec.label} (2 beats, ${spec.steps.length} steps)`);
    expect(lines[1]).toBe(spec.blurb);
    expect(lines.slice(3)).toHaveLength(spec.steps.length);
    expect(lines.at(-1)).toMatch(/^ +1\.667 +high +1\.00 +0\.80$/);
    expect(summary).toBeUndefined();
  });

  test("prints JSON of exactly the described fill with --json, another take with --variation", async () => {
    const { text } = await describe([TEXT, "--json", "--variation", "3"]);
    expect(JSON.parse(text)).toEqual(describeLocally(TEXT, 3).spec);
  });

  test.each([
    ["the WAV", (path: string) => path],
    ["its MP3", (path: string) => encodeWav(path, "mp3")],
  ])(
    "renders the described fill on a loop, from %s, as render does",
    async (_, loop) => {
      const wavPath = out("described.wav");
      const midiPath = out("described.mid");
      const { summary } = await describe([
        TEXT,
        loop(loopPath),
        "--out",
        wavPath,
        "--midi",
        midiPath,
      ]);
      // At 100 BPM a bar is 2.4 s; the phrase is two bars.
      expect(summary).toMatch(
        /^"Triplet Snare into a Crash" on bar 1 of 2 at 100 BPM: \d+ hits, 6 steps, fill from 1\.200 s \(phrase\)$/,
      );
      const wav = readWav(new Uint8Array(readFileSync(wavPath)));
      expect(wav?.sampleRate).toBe(48000);
      expect(wav?.length).toBe(4.8 * 48000);
      const midi = readFileSync(midiPath);
      expect(midi.includes(Buffer.from("groove 100bpm \x14 Triplet Snare"))).toBe(true);
    },
    30_000,
  );

  test.each([
    [[], "usage"],
    [["   "], "usage"],
    [[TEXT, loopPath, "extra"], "usage"],
    [[TEXT, "--variation", "-1"], "--variation must be a whole number"],
    [[TEXT, "--out", "x.wav"], "give the loop FILE"],
    [[TEXT, loopPath], "give --out"],
    [[TEXT, "--loud"], "unknown option --loud"],
  ])("refuses %j with one line", async (args, message) => {
    const run = describe(args);
    await expect(run).rejects.toBeInstanceOf(ToolError);
    await expect(run).rejects.toThrow(message);
  });

  test("runs from npm, the JSON alone on stdout", () => {
    const result = spawnSync("npm", ["run", "-s", "describe", "--", TEXT, "--json"], {
      cwd: join(import.meta.dirname, ".."),
      encoding: "utf8",
    });
    expect(result.status).toBe(0);
    expect(JSON.parse(result.stdout)).toEqual(describeLocally(TEXT).spec);
  }, 60_000);
});
