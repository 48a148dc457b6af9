import { describe, expect, test } from "vitest";
import { builtInFills } from "../../engine/library/builtInFills.ts";
import { exportFileName } from "../../engine/export/exportName.ts";
import type { FillSpec } from "../../engine/render/fillTypes.ts";
import { packEntries, packFolderName, packNotes, packSettingsLine } from "./packContents.ts";

const described = (label: string, blurb: string): FillSpec => ({
  ...builtInFills[0],
  id: `described-${label}`,
  label,
  blurb,
});

describe("a pack's contents", () => {
  test("the built-in fills in library order, then My Fills, each named as its single export with a sorting number", () => {
    const mine = [described("Stutter & Roll", "Mine."), described("Ghosts", "Also mine.")];
    const entries = packEntries("Groove 96.wav", builtInFills, mine, "fill", "midi");
    expect(entries).toHaveLength(builtInFills.length + 2);
    expect(entries.map((entry) => entry.style.id)).toEqual([
      ...builtInFills.map((spec) => spec.id),
      ...mine.map((spec) => spec.id),
    ]);
    entries.forEach((entry, i) => {
      const single = exportFileName("Groove 96.wav", entry.style.label, "fill", "midi");
      expect(entry.fileName).toBe(`${String(i + 1).padStart(2, "0")} ${single}`);
    });
    expect(entries.at(-2)!.fileName).toBe("91 Groove 96 - Stutter  Roll (fill).mid");
    // Sorting by name keeps the library's order, and no two files share a name.
    const names = entries.map((entry) => entry.fileName);
    expect([...names].sort()).toEqual(names);
    expect(new Set(names).size).toBe(names.length);
  });

  test("numbers widen past 99 fills so the folder still sorts", () => {
    const many = Array.from({ length: 12 }, (_, i) => described(`Mine ${i}`, ""));
    const entries = packEntries(null, builtInFills, many, "phrase", "wav");
    expect(entries[0].fileName).toMatch(/^001 Loop - /);
    expect(entries.at(-1)!.fileName).toBe("102 Loop - Mine 11.wav");
  });

  test.each([
    ["Tamberlo Break · funk break", "Tamberlo Break  funk break — pack"],
    ["My Loop.take.wav", "My Looptake — pack"],
    [null, "Loop — pack"],
    ["../../etc", "Loop — pack"],
  ])("the folder for %j is %j", (loop, folder) => {
    expect(packFolderName(loop)).toBe(folder);
  });

  test("the notes list the loop, tempo, bar, settings and each fill's name and blurb", () => {
    const mine = [described("Ghosts", "Quiet notes before the backbeat.")];
    const entries = packEntries("Groove.wav", builtInFills.slice(0, 2), mine, "phrase", "wav");
    const facts = {
      loopName: "Groove.wav",
      bpm: 96.5,
      bar: 2,
      bars: 4,
      format: "wav" as const,
      scope: "phrase" as const,
      rateHz: 48000,
      bitDepth: 24 as const,
      mapLabel: "General MIDI",
      levelLane: false,
    };
    const notes = packNotes(facts, entries).split("\n");
    expect(notes.slice(2, 7)).toEqual([
      "Loop: Groove.wav",
      "Tempo: 96.5 BPM",
      "Bar: 2 of 4",
      "Settings: WAV, 24-bit, 48 kHz, whole phrase",
      "Fills: 3",
    ]);
    const first = builtInFills[0];
    expect(notes).toContain(entries[0].fileName);
    expect(notes).toContain(`    ${first.label}: ${first.blurb}`);
    expect(notes).toContain("    Ghosts (My Fills): Quiet notes before the backbeat.");
    expect(packSettingsLine({ ...facts, format: "midi", scope: "fill", levelLane: true })).toBe(
      "MIDI, channel 10, General MIDI map, fill only, level lane applied",
    );
  });
});
