import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { drumMaps, findDrumMap, type DrumMap } from "./drumMaps.ts";
import { exportMidi, scaleVelocity } from "./exportMidi.ts";
import { makeStep, rawSlice } from "../render/fillSteps.ts";
import type { FillRender } from "../render/fillTypes.ts";
import type { VoiceBand } from "../core/hit.ts";
import { planFill } from "../render/planFill.ts";
import { constantAudio, makeAnalysis, makeHit, testFill } from "../testing/fillFixtures.ts";
import { variableLength, writeMidi, type MidiHit } from "./writeMidi.ts";

const MIDICSV = "/usr/bin/midicsv";
const gm = findDrumMap("gm") as DrumMap;

/** One row of midicsv's output: track, tick, type and the rest. */
interface CsvRow {
  tick: number;
  type: string;
  fields: string[];
}

/** The file read back by Debian's midicsv, an independent reader. */
function readBack(bytes: Uint8Array): CsvRow[] {
  const path = join(mkdtempSync(join(tmpdir(), "midi-")), "out.mid");
  writeFileSync(path, bytes);
  return execFileSync(MIDICSV, [path], { encoding: "latin1" })
    .trim()
    .split("\n")
    .map((line) => line.split(", "))
    .map(([, tick, type, ...fields]) => ({ tick: Number(tick), type, fields }));
}

/** Note-ons as [tick, note, velocity]. */
function noteOns(rows: CsvRow[]): number[][] {
  return rows
    .filter((row) => row.type === "Note_on_c")
    .map((row) => [row.tick, Number(row.fields[1]), Number(row.fields[2])]);
}

function endTick(rows: CsvRow[]): number {
  return rows.find((row) => row.type === "End_track")?.tick ?? -1;
}

function hit(
  time: number,
  voices: VoiceBand[],
  vels: Partial<Record<VoiceBand, number>>,
  velocity = 100,
): MidiHit {
  return { time, band: voices[0] ?? "mid", voices, vels, velocity };
}

const withMidicsv = test.skipIf(!existsSync(MIDICSV));

/** A 120 BPM bar (2 s) with kick, snare and hat, and a 2-beat fill of two steps. */
function phraseAt120(): { analysis: ReturnType<typeof makeAnalysis>; plan: FillRender } {
  const analysis = makeAnalysis(
    [
      makeHit(0, "low", 110),
      makeHit(0.5, "mid", 100),
      makeHit(1.25, "high", 60),
      makeHit(1.5, "mid", 90),
    ],
    120,
  );
  const plan = planFill(
    analysis,
    testFill((ctx) => [
      makeStep(0, ctx.pool("mid")[0], 0.5),
      makeStep(0.25, rawSlice(0, 0.1), 1, { voice: "low" }),
    ]),
    constantAudio(0.3, 2),
  );
  return { analysis, plan };
}

describe("writeMidi", () => {
  test("header, division 960 and a track of name, tempo, 4/4 and end", () => {
    const bytes = writeMidi(120, [], 1, gm, "Groove");
    expect([...bytes.subarray(0, 22)]).toEqual([
      ...[0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xc0],
      ...[0x4d, 0x54, 0x72, 0x6b, 0, 0, 0, bytes.length - 22],
    ]);
    expect([...bytes.subarray(22, 30)]).toEqual([0, 0xff, 0x03, 6, 0x47, 0x72, 0x6f, 0x6f]);
    // Tempo 500000 µs, 4/4, then the end of track one bar (3840 ticks) after the start.
    expect([...bytes.subarray(32)]).toEqual([
      ...[0, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20],
      ...[0, 0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08],
      ...[0x9e, 0x00, 0xff, 0x2f, 0x00],
    ]);
  });

  test("the track name's dash is written as the low 7 bits of its code: 0x20 0x14 0x20", () => {
    const bytes = writeMidi(120, [], 1, gm, "Loop — Linear Run");
    expect([...bytes.subarray(26, 26 + 17)]).toEqual([
      ...Buffer.from("Loop"),
      0x20,
      0x14,
      0x20,
      ...Buffer.from("Linear Run"),
    ]);
  });

  test("the track name is cut to 60 characters", () => {
    expect(writeMidi(120, [], 1, gm, "x".repeat(80))[25]).toBe(60);
  });

  test.each([
    [0, [0]],
    [127, [0x7f]],
    [128, [0x81, 0x00]],
    [7680, [0xbc, 0x00]],
    [0x200000, [0x81, 0x80, 0x80, 0x00]],
  ])("variable-length %i", (value, bytes) => {
    expect(variableLength(value)).toEqual(bytes);
  });

  withMidicsv("0.2501 s at 120 BPM lands on tick 480; times before 0 on tick 0", () => {
    const rows = readBack(
      writeMidi(120, [hit(0.2501, ["mid"], {}), hit(-0.3, ["low"], {})], 2, gm, "t"),
    );
    expect(noteOns(rows)).toEqual([
      [0, 36, 100],
      [480, 38, 100],
    ]);
  });

  withMidicsv("notes last 120 ticks, cut at the end of the last bar", () => {
    const rows = readBack(
      writeMidi(120, [hit(0, ["mid"], {}), hit(1.99, ["mid"], {})], 2, gm, "t"),
    );
    const offs = rows.filter((row) => row.type === "Note_off_c").map((row) => row.tick);
    expect(offs).toEqual([120, 3840]);
    expect(endTick(rows)).toBe(3840);
  });

  withMidicsv("'template' merges low and high into one note 37 with the larger velocity", () => {
    const template = findDrumMap("template") as DrumMap;
    const rows = readBack(
      writeMidi(120, [hit(0, ["low", "high"], { low: 70, high: 95 })], 2, template, "t"),
    );
    expect(noteOns(rows)).toEqual([[0, 37, 95]]);
  });

  withMidicsv.each([
    ["bfd", [24, 26, 30]],
    ["ad2", [36, 38, 49]],
    ["agr", [36, 36, 36]],
  ])("'%s' puts kick, snare and hat on %j", (id, notes) => {
    const map = findDrumMap(id) as DrumMap;
    const hits = (["low", "mid", "high"] as const).map((voice, k) => hit(k * 0.5, [voice], {}));
    expect(noteOns(readBack(writeMidi(120, hits, 2, map, "t"))).map(([, note]) => note)).toEqual(
      notes,
    );
  });
});

describe("every drum map", () => {
  test.each(drumMaps.map((map) => [map.id, map]))(
    "'%s' writes a readable file with a note for each voice",
    (_, map) => {
      const dm = map as DrumMap;
      for (const voice of ["low", "mid", "high"] as const) {
        expect(dm.notes[voice]).toBeGreaterThanOrEqual(0);
        expect(dm.notes[voice]).toBeLessThanOrEqual(127);
      }
      expect(dm.label.length).toBeGreaterThan(0);
      const hits = [
        hit(0, ["low", "high"], { low: 120, high: 40 }),
        hit(0.5, ["mid"], { mid: 90 }),
      ];
      const bytes = writeMidi(97, hits, 2.5, dm, "Map check");
      if (!existsSync(MIDICSV)) return;
      const rows = readBack(bytes);
      const ons = noteOns(rows);
      const offs = rows.filter((row) => row.type === "Note_off_c");
      expect(offs).toHaveLength(ons.length);
      expect(new Set(ons.map(([, note]) => note))).toEqual(new Set(Object.values(dm.notes)));
      expect(rows.find((row) => row.type === "Tempo")?.fields).toEqual([
        String(Math.round(60000000 / 97)),
      ]);
      expect(endTick(rows) % 3840).toBe(0);
    },
  );

  test("ids are unique and the chooser's default is General MIDI first", () => {
    expect(new Set(drumMaps.map((map) => map.id)).size).toBe(drumMaps.length);
    expect(drumMaps[0].id).toBe("gm");
  });
});

describe("exportMidi", () => {
  withMidicsv.each([
    [
      "phrase",
      7680,
      // The bar, then the bar up to the fill and the fill's steps (velocity 64 from gain 0.5).
      [
        [0, 36, 110],
        [960, 38, 100],
        [2400, 42, 60],
        [2880, 38, 90],
        [3840, 36, 110],
        [4800, 38, 100],
        [5760, 38, 64],
        [6240, 36, 127],
      ],
    ],
    // The 2-beat fill alone is one bar and starts with its first step.
    [
      "fill",
      3840,
      [
        [0, 38, 64],
        [480, 36, 127],
      ],
    ],
  ])("scope %s at 120 BPM: %i ticks, tempo 500000", (scope, ticks, notes) => {
    const { analysis, plan } = phraseAt120();
    const rows = readBack(
      exportMidi(analysis, plan, gm, "Loop — Test", scope as "phrase" | "fill"),
    );
    expect(endTick(rows)).toBe(ticks);
    expect(rows.find((row) => row.type === "Tempo")?.fields).toEqual(["500000"]);
    expect(noteOns(rows)).toEqual(notes);
  });

  withMidicsv("the level lane scales velocities by √gain at each hit's phrase time", () => {
    const { analysis, plan } = phraseAt120();
    const gainAt = (sec: number) => (sec < 2 ? 0.25 : 0);
    expect(
      noteOns(readBack(exportMidi(analysis, plan, gm, "t", "phrase", gainAt))).map(([, , v]) => v),
    ).toEqual([55, 50, 30, 45, 1, 1, 1, 1]);
    // The fill alone reads the lane at phrase time: its steps are in the silent second bar.
    expect(
      noteOns(readBack(exportMidi(analysis, plan, gm, "t", "fill", gainAt))).map(([, , v]) => v),
    ).toEqual([1, 1]);
  });

  test.each([
    [100, 0.25, 50],
    [100, 0, 1],
    [100, -1, 1],
    [100, 4, 127],
    [1, 0.01, 1],
  ])("velocity %i at gain %f becomes %i", (velocity, gain, scaled) => {
    expect(scaleVelocity(velocity, gain)).toBe(scaled);
  });
});
