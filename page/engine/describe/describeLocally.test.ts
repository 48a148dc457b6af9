import { describe, expect, test } from "vitest";
import { normaliseDescribedSpec } from "../library/describedFill.ts";
import { makeFillContext } from "../render/fillSteps.ts";
import {
  describeLocally,
  MAX_STEPS,
  type DescribedStepOut,
  type LocalSpec,
} from "./describeLocally.ts";
import { GENRES } from "./genres.ts";
import { spellings } from "./matchWords.ts";
import { seededRandom } from "./textSeed.ts";
import { TITLE_WORDS, VOCABULARY } from "./vocabulary.ts";

/** Steps are sent with `at` to 4 decimals. */
const EPS = 1e-4;
const spec = (text: string, variation = 0) => describeLocally(text, variation).spec;
const ofVoice = (s: LocalSpec, voice: string) => s.steps.filter((step) => step.voice === voice);
const gaps = (steps: readonly DescribedStepOut[]) =>
  steps.slice(1).map((step, i) => step.at - steps[i].at);
/** Distance of a time past the last multiple of `unit` below it (about 0 on the grid). */
const pastGrid = (at: number, unit: number) => at - Math.floor(at / unit + EPS) * unit;
const onGrid = (at: number, unit: number) => Math.abs(at - Math.round(at / unit) * unit) < EPS;
/** Pearson correlation of gains with time: above 0 when the gains rise through the fill. */
function trend(steps: readonly DescribedStepOut[]): number {
  const n = steps.length;
  const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / n;
  const [at, gain] = [steps.map((s) => s.at), steps.map((s) => s.gain)];
  const [ma, mg] = [mean(at), mean(gain)];
  const cov = at.reduce((sum, a, i) => sum + (a - ma) * (gain[i] - mg), 0);
  const sa = Math.sqrt(at.reduce((sum, a) => sum + (a - ma) ** 2, 0));
  const sg = Math.sqrt(gain.reduce((sum, g) => sum + (g - mg) ** 2, 0));
  return cov / (sa * sg);
}

describe("describeLocally: what the words ask for", () => {
  test.each<[string, (s: LocalSpec) => void]>([
    [
      "tom roll down the kit in 16ths",
      (s) => {
        const toms = ofVoice(s, "mid");
        expect(toms).toHaveLength(s.steps.length);
        expect(toms.length).toBe(s.beats * 4);
        for (const gap of gaps(toms)) expect(gap).toBeCloseTo(0.25, 3);
        expect(toms[0].at).toBe(0);
        expect(toms.at(-1)!.at).toBeCloseTo(s.beats - 0.25, 6);
        // Down the kit: each tom at or below the pitch of the one before, high tom to floor tom.
        expect(toms.slice(1).every((tom, i) => tom.rate <= toms[i].rate)).toBe(true);
        expect(toms[0].rate).toBeGreaterThan(toms.at(-1)!.rate);
      },
    ],
    [
      "triplet snare fill into a crash",
      (s) => {
        expect(s.steps.every((step) => onGrid(step.at, 1 / 3))).toBe(true);
        expect(Math.min(...gaps(ofVoice(s, "mid")))).toBeCloseTo(1 / 3, 3);
        const last = s.steps.at(-1)!;
        expect(last).toMatchObject({ voice: "high", gain: 1 });
        expect(last.at).toBeGreaterThanOrEqual(s.beats - 1 / 3 - EPS);
      },
    ],
    ["ghost notes", (s) => s.steps.forEach((step) => expect(step.gain).toBeLessThan(0.4))],
    [
      "lazy behind the beat",
      (s) => {
        // Late against every grid a fill of this kind uses (8ths, triplets, 16ths: 1/12 beat).
        for (const step of s.steps) {
          expect(pastGrid(step.at, 1 / 12)).toBeGreaterThan(0.02);
          expect(pastGrid(step.at, 1 / 12)).toBeLessThan(0.07);
        }
      },
    ],
    [
      "pushed ahead",
      (s) =>
        expect(
          s.steps.filter((st) => st.at > 0).every((st) => pastGrid(st.at, 1 / 12) > 0.03),
        ).toBe(true),
    ],
    ["half bar", (s) => expect(s.beats).toBe(2)],
    ["last beat", (s) => expect(s.beats).toBe(1)],
    ["whole bar rock fill", (s) => expect(s.beats).toBe(4)],
    [
      "reverse cymbal swell",
      (s) => expect(s.steps.some((st) => st.reverse && st.voice === "high")).toBe(true),
    ],
    [
      "stutter",
      (s) => {
        // The longest run of one note repeated 32nds apart or closer: at least four notes.
        let run = 1;
        let longest = 1;
        s.steps.slice(1).forEach((step, i) => {
          const before = s.steps[i];
          const same = step.voice === before.voice && step.rate === before.rate;
          run = same && step.at - before.at <= 1 / 8 + EPS ? run + 1 : 1;
          longest = Math.max(longest, run);
        });
        expect(longest).toBeGreaterThanOrEqual(4);
      },
    ],
    [
      "building",
      (s) => {
        expect(trend(s.steps)).toBeGreaterThan(0.8);
        expect(s.steps.at(-1)!.gain).toBeGreaterThan(s.steps[0].gain + 0.3);
      },
    ],
    ["fading out", (s) => expect(trend(s.steps)).toBeLessThan(-0.8)],
    [
      "snare fill in sextuplets",
      (s) => expect(s.steps.every((st) => onGrid(st.at, 1 / 6))).toBe(true),
    ],
    [
      "quintuplet snare roll",
      (s) => gaps(s.steps).forEach((gap) => expect(gap).toBeCloseTo(0.2, 3)),
    ],
    ["32nds snare roll", (s) => gaps(s.steps).forEach((gap) => expect(gap).toBeCloseTo(0.125, 6))],
    [
      "8ths snare roll in half time",
      (s) => gaps(s.steps).forEach((gap) => expect(gap).toBeCloseTo(1, 6)),
    ],
    [
      "16ths snare roll double time",
      (s) => gaps(s.steps).forEach((gap) => expect(gap).toBeCloseTo(0.125, 6)),
    ],
    [
      "snare fill with flams",
      (s) => expect(gaps(s.steps).some((gap) => gap > 0.02 && gap < 0.05)).toBe(true),
    ],
    [
      "tape stop",
      (s) => {
        expect(s.steps.every((st) => st.rateEnd !== undefined && st.rateEnd < st.rate + EPS)).toBe(
          true,
        );
        expect(s.steps.at(-1)!.rate).toBeLessThan(s.steps[0].rate);
      },
    ],
    [
      "snare roll pitch down",
      (s) => s.steps.forEach((st) => expect(st.rateEnd!).toBeLessThan(st.rate)),
    ],
    [
      "snare roll pitch up",
      (s) => s.steps.forEach((st) => expect(st.rateEnd!).toBeGreaterThan(st.rate)),
    ],
    [
      "reversed snare fill",
      (s) =>
        expect(s.steps.filter((st) => st.voice === "mid").every((st) => st.reverse)).toBe(true),
    ],
    ["toms ascending", (s) => expect(s.steps[0].rate).toBeLessThan(s.steps.at(-1)!.rate)],
    [
      "kick and snare into the one",
      (s) =>
        expect(s.steps.slice(-2).map((st) => [st.voice, st.gain])).toEqual([
          ["low", 0.95],
          ["mid", 1],
        ]),
    ],
    [
      "toms with a kick on the one",
      (s) => expect(s.steps[0]).toMatchObject({ at: 0, voice: "low", gain: 1 }),
    ],
    ["trap hats", (s) => expect(ofVoice(s, "high").length).toBe(s.steps.length)],
    ["minimal snare fill", (s) => expect(s.steps.length).toBeLessThanOrEqual(s.beats * 2 + 1)],
    [
      "busy whole bar snare fill in 16ths",
      (s) => expect(s.steps.length).toBeGreaterThanOrEqual(12),
    ],
    [
      "80s gated toms",
      (s) =>
        expect(new Set(s.steps.filter((st) => st.voice === "mid").map((st) => st.gain)).size).toBe(
          1,
        ),
    ],
    [
      "swung 8ths snare roll",
      (s) => {
        // Downbeats stay; the off-beat 8ths move from half to two thirds of the beat.
        expect(s.steps.every((st) => onGrid(st.at, 1) || onGrid(st.at - 2 / 3, 1))).toBe(true);
        expect(s.steps.filter((st) => onGrid(st.at - 2 / 3, 1))).toHaveLength(s.beats);
      },
    ],
  ])("%s", (text, check) => check(spec(text)));

  test("a text with nothing it knows still gives a fill, and says so", () => {
    for (const text of ["blorp wibble", "", "!!!", "the of and"]) {
      const s = spec(text);
      expect(s.steps.length).toBeGreaterThan(0);
      expect(s.blurb).toMatch(/^Nothing I know in that/);
      expect(s.label.length).toBeGreaterThan(0);
    }
  });

  test("the label is made from the words, at most 28 characters", () => {
    expect(spec("triplet snare fill into a crash").label).toBe("Triplet Snare into a Crash");
    expect(spec("lazy behind-the-beat soul fill").label).toBe("Lazy Behind the Beat Soul");
    expect(spec("blorp wibble").label).toBe("Blorp Wibble");
    expect(spec("supercalifragilisticexpialidocious").label).toHaveLength(28);
  });

  test("the same text gives the same spec; a variation changes it on purpose", () => {
    const text = "chaotic 60s rock tom roll";
    expect(spec(text)).toEqual(spec(text));
    expect(spec("Chaotic 60s ROCK tom-roll!")).toEqual(spec(text));
    const variations = new Set([0, 1, 2, 3, 4].map((v) => JSON.stringify(spec(text, v))));
    expect(variations.size).toBeGreaterThan(1);
  });
});

/** Every phrase the describer knows, and words it does not. */
const KNOWN = [...VOCABULARY, ...GENRES, TITLE_WORDS].flatMap((e) => e.phrases.flatMap(spellings));
const JUNK = [
  "the",
  "a",
  "with",
  "very",
  "blorp",
  "xx",
  "!!",
  "3",
  "bar",
  "beat",
  "half",
  "into",
  "up",
  "down",
  "9000",
  "ü",
];

describe("describeLocally: any text", () => {
  const random = seededRandom(2024);
  const texts = Array.from({ length: 300 }, () =>
    Array.from({ length: 1 + Math.floor(random.next() * 12) }, () =>
      random.chance(0.7) ? random.pick(KNOWN) : random.pick(JUNK),
    ).join(random.chance(0.5) ? " " : ", "),
  );

  // A context where every slice is at the backbeat: a gain of 0.95 or more plays at exactly 1.
  const slices = (["low", "mid", "high"] as const).map((voice, i) => ({
    start: i * 0.1,
    dur: 0.2,
    voice,
    velocity: 100,
    amp: 0.5,
  }));
  const context = makeFillContext(slices, 1, 0, 4);

  test("gives specs the page takes as they are: no step clamped, moved or cut", () => {
    for (const text of texts) {
      const s = spec(text);
      expect(Number.isInteger(s.beats) && s.beats >= 1 && s.beats <= 4, text).toBe(true);
      expect(s.steps.length, text).toBeGreaterThan(0);
      expect(s.steps.length, text).toBeLessThanOrEqual(MAX_STEPS);
      expect(s.label.length, text).toBeLessThanOrEqual(28);
      expect(s.label.length, text).toBeGreaterThan(0);
      expect(s.blurb.length, text).toBeLessThanOrEqual(90);
      expect(s.blurb, text).toMatch(/^[A-Z].*\.$/);
      const fill = normaliseDescribedSpec(s, "custom:fuzz", "#e0533b");
      expect([fill.label, fill.blurb, fill.beats]).toEqual([s.label, s.blurb, s.beats]);
      const built = fill.build(context);
      expect(
        built.map((b) => [b.at, b.voice, b.gain, b.rate, b.rateEnd, b.reverse]),
        text,
      ).toEqual(
        s.steps.map((st) => [
          st.at,
          st.voice,
          st.gain >= 0.95 ? 1 : st.gain,
          st.rate,
          st.rateEnd,
          st.reverse,
        ]),
      );
      for (const st of s.steps) expect(st.at, text).toBeLessThan(s.beats);
    }
  });

  test("gives the same spec for the same text", () => {
    for (const text of texts.slice(0, 50)) expect(spec(text)).toEqual(spec(text));
  });
});
