import { describe, expect, test } from "vitest";
import type { AudioData } from "../core/audioData.ts";
import { assemblePhrase } from "../render/assemblePhrase.ts";
import { analyseBar } from "../analysis/detectHits.ts";
import { makeFillContext, makeSlices } from "../render/fillSteps.ts";
import type { BarAnalysis } from "../core/hit.ts";
import { planFill } from "../render/planFill.ts";
import { renderFill } from "../render/renderFill.ts";
import { analysisOfLoop } from "../testing/fillFixtures.ts";
import { syntheticLoop } from "../testing/syntheticLoop.ts";
import { builtInFills } from "./builtInFills.ts";
import { fillFamilies } from "./fillFamilies.ts";
import { HAND_SLICES } from "./stepTable.ts";

/** Library order, family by family, six each. */
const LIBRARY_ORDER = [
  ["studio-drummer", "linear eighthpoly paradiddle tumble flam roll"],
  ["space", "dropout herta ghost push doubletime halftime"],
  ["studio", "tapestop gated stutter reverse riser repeat"],
  ["live-drummer", "polyrhythm bigtoms crash bash teenspirit rally"],
  ["genre", "trap gospel brush punk amen cascara"],
  ["broken", "freeze ratchet scatter rewind drag micro"],
  ["rudiment", "fivestroke sixstroke ruff flamtap invdiddle buzz"],
  ["cross", "linear16 linear32 fivepoly quintuplet septuplet modulation"],
  ["tradition", "secondline onedrop samba train blast jungle"],
  ["sampler", "noterepeat staircase swingchop pingpong euclid truncate"],
  ["pitch", "chromatic octave nosedive wobble halfdouble fifths"],
  ["edit", "snarerush pump strobe cutback stammer bounce"],
  ["power", "thunder chaosroll bigending singlestroke floorstomp machinegun"],
  ["pocket", "ghostshuffle funky16 mozambique fatback drunk oakland"],
  ["finesse", "swirl bigband bombs sextuplet motown"],
] as const;

describe("the library", () => {
  test("holds 90 fills with unique ids, family by family in library order", () => {
    const ids = builtInFills.map((fill) => fill.id);
    expect(new Set(ids).size).toBe(90);
    expect(builtInFills.map((fill) => fill.family)).toEqual(
      fillFamilies.flatMap((family) => Array<string>(6).fill(family.id)),
    );
    const listed = LIBRARY_ORDER.flatMap(([, names]) => names.split(" "));
    expect(ids.slice(0, 89)).toEqual(listed);
    // The finesse family's last fill has an id of its own, not the space family's "halftime".
    expect(builtInFills[89].label).toBe("Halftime Shuffle");
    expect(ids.filter((id) => id === "halftime")).toHaveLength(1);
  });

  test.each(builtInFills.map((fill) => [fill.id, fill] as const))(
    "%s has a whole number of beats (1, 2 or 4) and a six-digit colour",
    (_, fill) => {
      expect([1, 2, 4]).toContain(fill.beats);
      expect(fill.color).toMatch(/^#[0-9a-f]{6}$/);
      expect(fill.label.length).toBeGreaterThan(0);
      expect(fill.blurb.length).toBeGreaterThan(0);
    },
  );
});

const BPM = 120;

describe.each([40, 300])("every generator at %i BPM", (bpm) => {
  const beat = 60 / bpm;
  const slices = Object.values(HAND_SLICES).map((slice) => ({
    ...slice,
    start: (slice.start * 120) / bpm,
  }));
  test.each(builtInFills.map((fill) => [fill.id, fill] as const))(
    "%s gives a bounded list of finite steps",
    (_, fill) => {
      const span = fill.beats * beat;
      const steps = fill.build(makeFillContext(slices, beat, 4 * beat - span, span));
      expect(steps.length).toBeGreaterThan(0);
      expect(steps.length).toBeLessThan(200);
      for (const step of steps) {
        expect([step.at, step.gain, step.rate, step.slice.dur].every(Number.isFinite)).toBe(true);
      }
    },
  );
});

interface TestBar {
  audio: AudioData;
  analysis: BarAnalysis;
}

/** Bars every fill must cope with: the synthetic audio with its true hits, or the detector's. */
function testBars(): [string, TestBar][] {
  const groove = syntheticLoop({ bpm: BPM });
  const noHats = syntheticLoop({ bpm: BPM, voices: ["low", "mid"] });
  const single = syntheticLoop({ bpm: BPM, pattern: { mid: [4] } });
  const bars: [string, TestBar][] = [
    ["groove", { audio: groove.audio, analysis: analysisOfLoop(groove, BPM) }],
    ["no hats", { audio: noHats.audio, analysis: analysisOfLoop(noHats, BPM) }],
    ["one hit", { audio: single.audio, analysis: analysisOfLoop(single, BPM) }],
    ["groove as detected", { audio: groove.audio, analysis: analyseBar(groove.audio, BPM) }],
  ];
  return bars;
}

const BARS = testBars();

describe.each(BARS)("every fill on a bar (%s)", (_, bar) => {
  test("the bar is what it says", () => {
    const voices = bar.analysis.onsets.map((hit) => hit.band);
    if (_ === "no hats") expect(voices).not.toContain("high");
    if (_ === "one hit") expect(voices).toHaveLength(1);
    expect(voices.length).toBeGreaterThan(0);
  });

  test.each(builtInFills.map((fill) => [fill.id, fill] as const))(
    "%s: finite steps, kept inside the fill, a bounded two-bar phrase",
    async (_, fill) => {
      const unitSec = 240 / BPM;
      const beat = 60 / BPM;
      const fillStart = unitSec - fill.beats * beat;
      const slices = makeSlices(bar.analysis, unitSec, bar.audio);
      const steps = fill.build(makeFillContext(slices, beat, fillStart, unitSec - fillStart));
      expect(steps.length).toBeGreaterThan(0);
      for (const step of steps) {
        const numbers = [step.at, step.gain, step.rate, step.slice.start, step.slice.dur];
        if (step.rateEnd !== undefined) numbers.push(step.rateEnd);
        expect(numbers.every(Number.isFinite), JSON.stringify(step)).toBe(true);
        expect(step.slice.dur).toBeGreaterThan(0);
        expect(step.gain).toBeGreaterThan(0);
        expect(step.gain).toBeLessThanOrEqual(3);
        expect(step.rate).toBeGreaterThan(0);
        expect(Number.isInteger(step.vel) && step.vel >= 1 && step.vel <= 127).toBe(true);
      }

      const plan = planFill(bar.analysis, fill, bar.audio);
      const span = plan.unitSec - plan.fillStart;
      expect(plan.hits.length).toBeGreaterThan(0);
      for (const step of plan.hits) {
        expect(step.at).toBeGreaterThanOrEqual(0);
        expect(step.at).toBeLessThan(span);
      }

      const final = await renderFill(bar.audio, plan);
      const rate = final.sampleRate;
      for (let c = 0; c < final.numberOfChannels; c++) {
        const samples = final.getChannelData(c);
        let peak = 0;
        for (let n = Math.round(plan.fillStart * rate); n < samples.length; n++) {
          peak = Math.max(peak, Math.abs(samples[n]));
        }
        expect(peak).toBeLessThanOrEqual(0.99 + 1e-6);
        expect(Number.isFinite(peak)).toBe(true);
      }
      const phrase = assemblePhrase(bar.audio, final, plan);
      expect(phrase.length).toBe(Math.round(2 * unitSec * rate));
    },
  );
});
