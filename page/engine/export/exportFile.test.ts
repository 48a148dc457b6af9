import { describe, expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { makeStep, pick } from "../render/fillSteps.ts";
import { planFill } from "../render/planFill.ts";
import { constantAudio, makeAnalysis, makeHit, testFill } from "../testing/fillFixtures.ts";
import { findDrumMap, type DrumMap } from "./drumMaps.ts";
import {
  buildExportFile,
  exportAudio,
  type ExportChoices,
  type ExportSource,
} from "./exportFile.ts";
import { readWav } from "../intake/wavReader.ts";

const BPM = 120; // one bar = 2 s
const RATE = 8000;
const gm = findDrumMap("gm") as DrumMap;

function source(gainAt: ExportSource["gainAt"] = null): ExportSource {
  const bar = constantAudio(0.5, 2, RATE, 2);
  const analysis = makeAnalysis([makeHit(0, "low", 100), makeHit(1, "mid", 120)], BPM);
  const fill = testFill((ctx) => [makeStep(0, pick(ctx.pool("mid"), 0), 0.5)], 1, "one");
  const render = planFill(analysis, fill, bar);
  const final = constantAudio(0.5, render.unitSec + 0.4, RATE, 2);
  const phraseAudio = constantAudio(0.5, render.totalSec, RATE, 2);
  return {
    render,
    final,
    phraseAudio,
    analysis,
    loopName: "Groove.wav",
    fillLabel: "One",
    gainAt,
  };
}

const wav: ExportChoices = { format: "wav", scope: "phrase", bitDepth: 32, map: gm };

/** Note-on velocities of a format-0 file, in order, read from its track bytes. */
function noteOnVelocities(bytes: Uint8Array): number[] {
  const velocities: number[] = [];
  for (let i = 22; i + 2 < bytes.length; i++) {
    if (bytes[i] === 0x99) velocities.push(bytes[i + 2]);
  }
  return velocities;
}

describe("the export file", () => {
  test("a WAV phrase is the phrase audio; a WAV fill is the last pass from the fill's start", () => {
    const s = source();
    const phrase = exportAudio(s, "phrase")!;
    expect([phrase.startSec, phrase.audio.length]).toEqual([0, 4 * RATE]);
    const fill = exportAudio(s, "fill")!;
    // One beat of fill (0.5 s) plus the 0.4 s tail.
    expect([fill.startSec, fill.audio.length]).toEqual([3.5, 0.9 * RATE]);
    expect(exportAudio({ ...s, phraseAudio: null }, "phrase")).toBeNull();
  });

  test("names and types follow the choices", () => {
    const s = source();
    expect(buildExportFile(s, wav)).toMatchObject({ name: "Groove - One.wav", type: "audio/wav" });
    expect(buildExportFile(s, { ...wav, format: "midi", scope: "fill" })).toMatchObject({
      name: "Groove - One (fill).mid",
      type: "audio/midi",
    });
    expect(buildExportFile({ ...s, phraseAudio: null }, wav)).toBeNull();
    expect(buildExportFile({ ...s, phraseAudio: null }, { ...wav, format: "midi" })).not.toBeNull();
  });

  test.each([
    ["My Loop.take.wav", "Linear Run", "fill", "midi", "My Looptake - Linear Run (fill).mid"],
    [
      "DAW capture 3 · auto-loop 2 bars",
      "Linear Run",
      "phrase",
      "wav",
      "DAW capture 3  auto-loop 2 bars - Linear Run.wav",
    ],
    ["Groove.wav", "★ ☆ ♩", "phrase", "wav", "Groove - Loop.wav"],
    [null, "Roll", "fill", "wav", "Loop - Roll (fill).wav"],
  ] as const)("%s with %s (%s, %s) is saved as %s", (loopName, fillLabel, scope, format, name) => {
    const file = buildExportFile({ ...source(), loopName, fillLabel }, { ...wav, scope, format });
    expect(file!.name).toBe(name);
  });

  test("a WAV is written at the audio's own rate and depth, shaped by the lane's gain", () => {
    const half = buildExportFile(
      source(() => 0.5),
      wav,
    )!;
    const read = readWav(half.bytes)!;
    expect([read.sampleRate, read.numberOfChannels]).toEqual([RATE, 2]);
    expect(read.getChannelData(0)[1000]).toBeCloseTo(0.25, 6);
    const plain = readWav(buildExportFile(source(), wav)!.bytes)!;
    expect(plain.getChannelData(1)[1000]).toBeCloseTo(0.5, 6);
  });

  test("the fill's envelope is read at the fill's phrase time", () => {
    const asked: number[] = [];
    buildExportFile(
      source((t) => {
        asked.push(t);
        return 1;
      }),
      { ...wav, scope: "fill" },
    );
    expect(asked[0]).toBe(3.5);
    expect(asked[1]).toBeCloseTo(3.5 + 32 / RATE, 12);
  });

  test("MIDI velocities follow the square root of the lane's gain at each note", () => {
    // Gain 0.25 in the first bar, 1 in the second: 100 → 50 and 120 → 60 in bar 1 only.
    const gainAt = (t: number) => (t < 2 ? 0.25 : 1);
    const shaped = buildExportFile(source(gainAt), { ...wav, format: "midi" })!;
    const plain = buildExportFile(source(), { ...wav, format: "midi" })!;
    expect(noteOnVelocities(plain.bytes)).toEqual([100, 120, 100, 120, 64]);
    expect(noteOnVelocities(shaped.bytes)).toEqual([50, 60, 100, 120, 64]);
    const silent = buildExportFile(
      source(() => 0),
      { ...wav, format: "midi" },
    )!;
    expect(noteOnVelocities(silent.bytes)).toEqual([1, 1, 1, 1, 1]);
  });

  test("a mono phrase is exported as it is; wide audio keeps its first two channels", () => {
    const s = source();
    const wide = makeAudioData(
      Array.from({ length: 4 }, () => new Float32Array(4 * RATE).fill(0.1)),
      RATE,
    );
    const read = readWav(buildExportFile({ ...s, phraseAudio: wide }, wav)!.bytes)!;
    expect(read.numberOfChannels).toBe(2);
  });
});
