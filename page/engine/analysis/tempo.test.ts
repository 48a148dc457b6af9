import { describe, expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { syntheticLoop } from "../testing/syntheticLoop.ts";
import {
  estimateTakeTempo,
  estimateTempo,
  foldEstimate,
  foldHostTempo,
  hostTempoIfAgrees,
  parseTempo,
  playAtOrNull,
  tempoFromFileName,
} from "./tempo.ts";

describe("tempoFromFileName", () => {
  test.each([
    ["Funk 96.wav", 96],
    ["groove_120bpm.wav", 120],
    ["BPM-87.5 take.aif", 87.5],
    ["808 loop 90.wav", 90],
    ["take 12 loop 120 mix 95.wav", null],
    ["break 174 BPM.wav", 174],
    ["loop 92 bpm.mp3", 92],
    ["bpm_140 hats.wav", 140],
    ["slow 30bpm 100.wav", 100],
    ["v1.25 loop.wav", null],
    ["2024 mix.wav", null],
    ["no tempo here.wav", null],
    ["noext 110", 110],
  ])("%s → %s", (name, expected) => {
    expect(tempoFromFileName(name)).toBe(expected);
  });
});

describe("tempo folding and agreement", () => {
  test.each([
    [62, 124.0],
    [188, 94.0],
    [179.96, 180.0],
    [35, 70],
    [90.04, 90],
  ])("an autocorrelation peak at %f BPM reads %f", (peak, expected) => {
    expect(foldEstimate(peak)).toBe(expected);
  });

  test.each([
    [121, 120, 120],
    [240, 120, 120],
    [61, 120, 120],
    [125, 120, null],
    [120, 0, null],
  ])("estimate %f with host %f → %s", (estimate, host, expected) => {
    expect(hostTempoIfAgrees(estimate, host)).toBe(expected);
  });

  test.each([
    [140, 72, 70],
    [140, 140, 140],
    [100, 190, 200],
    [700, 120, 300],
    [50, 30, 40],
  ])("host %f with loop %f plays at %f", (host, loop, expected) => {
    expect(foldHostTempo(host, loop)).toBe(expected);
  });

  test("a play-at tempo within 0.05 of the loop is none", () => {
    expect(playAtOrNull(120, 120.03)).toBeNull();
    expect(playAtOrNull(70, 72)).toBe(70);
  });

  test.each([
    ["500", 300],
    ["12", 40],
    [" 97.5 ", 97.5],
    ["fast", null],
    ["", null],
    ["1e3", null],
  ])("typing %j gives %s", (text, expected) => {
    expect(parseTempo(text)).toBe(expected);
  });
});

describe("estimateTempo", () => {
  test.each([96, 120, 150])("finds %i BPM in a four-bar groove", (bpm) => {
    const { audio } = syntheticLoop({ bpm, bars: 4 });
    expect(estimateTempo(audio)).toBeCloseTo(bpm, -0.5);
  });

  test.each([96, 108, 126, 145])(
    "finds %i BPM in a groove whose kicks and hats also repeat every dotted eighth",
    (bpm) => {
      const pattern = { low: [0, 6, 10], mid: [4, 12], high: [0, 3, 6, 9, 12, 15] };
      const found = estimateTempo(syntheticLoop({ bpm, bars: 4, pattern }).audio) ?? 0;
      expect(Math.abs(found - bpm)).toBeLessThanOrEqual(0.04 * bpm);
    },
  );

  test("silence and very short audio give none", () => {
    expect(estimateTempo(makeAudioData([new Float32Array(96000)], 48000))).toBeNull();
    expect(estimateTempo(syntheticLoop({ bpm: 120, bars: 1 / 8 }).audio)).toBeNull();
  });

  const SIXTEENTHS = Array.from({ length: 16 }, (_, i) => i);
  const SLOW = { low: [0, 7, 10], mid: [4, 12], high: SIXTEENTHS };
  const BREAK = { low: [0, 10], mid: [4, 7, 12], high: [0, 2, 4, 6, 8, 10, 12, 14] };
  // Slow grooves with sixteenth hats are not read at double tempo, and loops of one, two or four
  // bars come out at the tempo that makes them whole bars, not at 3/4, 4/5 or 4/3 of it.
  test.each([
    [60, 2, SLOW],
    [72, 1, SLOW],
    [88, 4, SLOW],
    [136.9, 1, BREAK],
    [164, 4, BREAK],
    [118, 2, BREAK],
    [92, 2, BREAK],
  ])("finds %f BPM in a loop of %i bars", (bpm, bars, pattern) => {
    const found = estimateTempo(syntheticLoop({ bpm, bars, pattern }).audio) ?? 0;
    expect(Math.abs(found - bpm)).toBeLessThanOrEqual(0.01 * bpm);
  });

  test("a loop trimmed 25 ms short, or not cut to whole bars at all, keeps its tempo", () => {
    const { audio } = syntheticLoop({ bpm: 76, bars: 2, pattern: SLOW });
    const trimmed = makeAudioData(
      [audio.getChannelData(0).slice(0, audio.length - 1200)],
      audio.sampleRate,
    );
    expect(Math.abs((estimateTempo(trimmed) ?? 0) - 76)).toBeLessThanOrEqual(0.04 * 76);
    const ragged = syntheticLoop({ bpm: 110, bars: 4.35, pattern: BREAK }).audio;
    expect(Math.abs((estimateTempo(ragged) ?? 0) - 110)).toBeLessThanOrEqual(0.04 * 110);
  });

  test("a take that is not a loop keeps the plain estimate, folded into 70..180", () => {
    const take = estimateTakeTempo(syntheticLoop({ bpm: 60, bars: 2, pattern: SLOW }).audio);
    expect(take).toBeGreaterThanOrEqual(70);
    expect(take).toBeLessThanOrEqual(180);
    expect(estimateTakeTempo(makeAudioData([new Float32Array(96000)], 48000))).toBeNull();
  });
});
