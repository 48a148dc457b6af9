/**
 * The tuned mixer and waveform summary against the plain versions they replaced: the same fills
 * and buffers must give the same samples and columns to within float rounding.
 */
import { describe, expect, test } from "vitest";
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import { buildFill, buildLibrary } from "./buildFills.ts";
import { makeStep, rawSlice } from "./fillSteps.ts";
import type { BuiltFill, FillRender, FillStep } from "./fillTypes.ts";
import { builtInFills } from "../library/builtInFills.ts";
import { referenceMixFill } from "./renderFill.reference.ts";
import { mixFill } from "./renderFill.ts";
import { makeRenderShare } from "./renderShare.ts";
import { FILL_WAVE_COLUMNS, summarizeWave, summarizeWaveAndPeak } from "./summarizeWave.ts";
import { referenceSummarizeWave } from "./summarizeWave.reference.ts";
import { analysisOfLoop, testFill } from "../testing/fillFixtures.ts";
import { syntheticLoop } from "../testing/syntheticLoop.ts";

const TOLERANCE = 1e-6;

function largestDifference(a: AudioData, b: AudioData): number {
  expect([a.numberOfChannels, a.length, a.sampleRate]).toEqual([
    b.numberOfChannels,
    b.length,
    b.sampleRate,
  ]);
  let largest = 0;
  for (let c = 0; c < a.numberOfChannels; c++) {
    const x = a.getChannelData(c);
    const y = b.getChannelData(c);
    for (let n = 0; n < x.length; n++) largest = Math.max(largest, Math.abs(x[n] - y[n]));
  }
  return largest;
}

function expectSameSummary(audio: AudioData, columns: number, seconds?: number): void {
  const ours = summarizeWave(audio, columns, seconds);
  const reference = referenceSummarizeWave(audio, columns, seconds);
  expect(ours.peaks.length).toBe(reference.peaks.length);
  ours.peaks.forEach((p, c) => expect(Math.abs(p - reference.peaks[c])).toBeLessThan(TOLERANCE));
  ours.tone.forEach((t, c) => expect(Math.abs(t - reference.tone[c])).toBeLessThan(TOLERANCE));
}

/** A noisy buffer with a loud middle, so that peaks, tones and the peak hold all have work. */
function noise(seconds: number, sampleRate: number, channels: number, seed = 3): AudioData {
  let state = seed;
  const random = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648 - 0.5;
  };
  const length = Math.round(seconds * sampleRate);
  return makeAudioData(
    Array.from({ length: channels }, () =>
      Float32Array.from(
        { length },
        (_, n) => random() * (n > length / 3 && n < length / 2 ? 3 : 1),
      ),
    ),
    sampleRate,
  );
}

const loops = [
  { label: "48 kHz stereo", bpm: 120, sampleRate: 48000, channels: 2, seed: 1 },
  { label: "44.1 kHz mono", bpm: 97, sampleRate: 44100, channels: 1, seed: 11 },
  // Renders play the first two channels only, and pictures show those two.
  { label: "32 kHz three-channel", bpm: 133, sampleRate: 32000, channels: 3, seed: 5 },
];

/** The built fill's final pass and picture match the reference mixer's and summary's. */
function expectBuiltAsBefore(bar: AudioData, built: BuiltFill): void {
  const reference = referenceMixFill(bar, built.phrase);
  expect(largestDifference(built.final, reference), built.id).toBeLessThan(TOLERANCE);
  const fillFrom = Math.floor(built.phrase.fillStart * reference.sampleRate);
  const fillPart = makeAudioData(
    Array.from({ length: reference.numberOfChannels }, (_, c) =>
      reference.getChannelData(c).subarray(fillFrom),
    ),
    reference.sampleRate,
  );
  const pictured = referenceSummarizeWave(fillPart, FILL_WAVE_COLUMNS);
  built.fillWave.peaks.forEach((p, c) =>
    expect(Math.abs(p - pictured.peaks[c]), built.id).toBeLessThan(TOLERANCE),
  );
  built.fillWave.tone.forEach((t, c) =>
    expect(Math.abs(t - pictured.tone[c]), built.id).toBeLessThan(TOLERANCE),
  );
}

// Glides (down, up, reversed), falling and doubled rates, repeats, a whole-bar fill, a kit fill
// and fills loud enough for their peak to be held.
const FILL_IDS = [
  "paradiddle",
  "tapestop",
  "riser",
  "rewind",
  "nosedive",
  "halfdouble",
  "bigending",
  "crash",
];

describe.each(loops)("library fills on a $label loop", (options) => {
  const loop = syntheticLoop(options);
  // A third channel unlike the others, which neither the final pass nor its picture may show.
  if (options.channels > 2) loop.audio.getChannelData(2).fill(0.5);
  const analysis = analysisOfLoop(loop, options.bpm);

  test.each(FILL_IDS)("'%s' renders and pictures as before", (id) => {
    const spec = builtInFills.find((fill) => fill.id === id);
    if (!spec) throw new Error(`no fill ${id}`);
    const built = buildFill(loop.audio, analysis, spec);
    expect(built.phrase.hits.length).toBeGreaterThan(0);
    expectBuiltAsBefore(loop.audio, built);
  });

  test("every fill of a library build renders and pictures as before", () => {
    const share = makeRenderShare();
    for (const spec of builtInFills) {
      expectBuiltAsBefore(loop.audio, buildFill(loop.audio, analysis, spec, share));
    }
  });

  test("a whole library run, sharing slices and parts between fills, renders as before", async () => {
    const built = await buildLibrary(loop.audio, analysis, builtInFills, {
      selectedId: "tapestop",
      isStale: () => false,
      onBatch: () => {},
      yieldBetweenBatches: async () => {},
    });
    expect(built).toHaveLength(builtInFills.length);
    for (const fill of built ?? []) expectBuiltAsBefore(loop.audio, fill);
  });
});

describe("hand-placed steps", () => {
  const RATE = 48000;
  const bar = noise(2, RATE, 2);
  const slice = rawSlice(0.3, 0.05);
  const planOf = (fillStart: number, hits: FillStep[]): FillRender => ({
    style: testFill(() => hits),
    unitSec: 2,
    fillStart,
    hits,
    repeats: 2,
    totalSec: 4,
    bars: 1,
    sourceBars: 1,
    truncated: false,
    unitPlayable: 2,
  });

  test.each([
    ["rate 1 on a frame", [makeStep(0.25, slice, 0.7)]],
    ["rate 1 between frames", [makeStep(0.2500113, slice, 0.7)]],
    ["a quantum-crossing glide", [makeStep(0.1, slice, 1, { rate: 0.3, rateEnd: 2.7 })]],
    ["a glide to a stop", [makeStep(0.1, slice, 1, { rate: 1, rateEnd: 0 })]],
    ["rate 0", [makeStep(0.1, slice, 1, { rate: 0 })]],
    ["a reversed slow step", [makeStep(0.0133, slice, 2.5, { rate: 0.37, reverse: true })]],
    ["a fast step", [makeStep(0.0133, slice, 1, { rate: 7.3 })]],
    ["a step ringing past the end", [makeStep(2.35, rawSlice(1.2, 0.8), 1, { rate: 0.5 })]],
    ["a step past the end", [makeStep(3, slice, 1)]],
    ["a one-frame slice", [makeStep(0.2, rawSlice(0.5, 1 / RATE), 1, { rate: 0.25 })]],
    ["a step before the fill", [makeStep(-0.01, slice, 1, { rate: 1.5 })]],
    [
      "overlapping steps, out of time order",
      [
        makeStep(0.03, slice, 0.6, { rate: 0.7 }),
        makeStep(0, slice, 0.9),
        makeStep(0.01, rawSlice(0.7, 0.2), 0.5, { rate: 1.3, reverse: true }),
        makeStep(0.02, slice, 0.8),
      ],
    ],
  ])("%s mixes as before", (_, hits) => {
    for (const fillStart of [0, 1, 1.2345]) {
      const plan = planOf(fillStart, hits);
      expect(largestDifference(mixFill(bar, plan), referenceMixFill(bar, plan))).toBeLessThan(
        TOLERANCE,
      );
    }
  });

  test("a mono bar mixes as before", () => {
    const mono = noise(2, RATE, 1, 5);
    const plan = planOf(1, [makeStep(0, slice, 3, { rate: 0.8, rateEnd: 1.9, reverse: true })]);
    expect(largestDifference(mixFill(mono, plan), referenceMixFill(mono, plan))).toBeLessThan(
      TOLERANCE,
    );
  });
});

describe("waveform summaries", () => {
  test.each([
    ["stereo, many frames per column", 2, 1, 64, undefined],
    ["mono, the phrase display", 1, 1, 560, undefined],
    ["three channels, part of the buffer", 3, 0.5, 37, 0.31],
    ["fewer frames than columns", 2, 20 / 48000, 64, undefined],
    ["a summary longer than the buffer", 2, 0.1, 16, 5],
    ["no frames", 1, 0.1, 8, 0],
  ])("%s summarise as before", (_, channels, seconds, columns, upTo) => {
    expectSameSummary(noise(seconds, 48000, channels), columns, upTo);
  });

  test.each([
    ["a long silent tail", 0.3],
    ["silence in the last column only", 0.995],
    ["no silence", 1],
  ])("told where the silence starts, %s summarises as before", (_, soundShare) => {
    const audio = noise(1, 48000, 2, 7);
    const silentFrom = Math.round(soundShare * audio.length);
    for (let c = 0; c < 2; c++) audio.getChannelData(c).fill(0, silentFrom);
    const { summary, peak } = summarizeWaveAndPeak(audio, FILL_WAVE_COLUMNS, 100, silentFrom);
    const reference = referenceSummarizeWave(audio, FILL_WAVE_COLUMNS);
    summary.peaks.forEach((p, c) =>
      expect(Math.abs(p - reference.peaks[c])).toBeLessThan(TOLERANCE),
    );
    summary.tone.forEach((t, c) => expect(Math.abs(t - reference.tone[c])).toBeLessThan(TOLERANCE));
    const held = [0, 1].map((c) => audio.getChannelData(c).subarray(100));
    expect(peak).toBe(Math.max(...held.map((channel) => Math.max(...channel.map(Math.abs)))));
  });
});
