/**
 * The stored-list readers over seeded random stored text: random JSON of the right and wrong
 * shapes, and that JSON with characters damaged. They never throw; My Fills read that way are
 * fills like any other, whose steps stay within their clamps on a real bar.
 */
import { describe, expect, test } from "vitest";
import { makeFillContext } from "../render/fillSteps.ts";
import { seededRandom } from "../testing/syntheticLoop.ts";
import { findBuiltInFill } from "./builtInFills.ts";
import { MY_FILLS_LOADED, parseMyFills, parseStarred } from "./storedLists.ts";

const CASES = 300;

const NUMBERS = [0, -0, 1, -1, 0.5, 0.95, 2, 3.5, 64, 1e308, -1e308, 4294967296];
const STRINGS = ["", "low", "mid", "high", "kick", "true", "false", "0", "yes", "x".repeat(300)];
/** JSON numbers that parse to ±∞ or 0. */
const NUMBER_TEXTS = ["1e999", "-1e999", "1e-400"];
const STEP_FIELDS = ["at", "voice", "gain", "rate", "rateEnd", "reverse"];
const SPEC_FIELDS = ["label", "blurb", "beats", "steps"];

/** Random stored values shaped like My Fills: records of specs of steps, every field any type. */
function jsonSource(random: () => number) {
  const pick = <T>(items: readonly T[]): T => items[Math.floor(random() * items.length)];
  const list = (n: number, item: () => string) =>
    `[${Array.from({ length: Math.floor(random() * n) }, item).join(",")}]`;
  const object = (fields: [string, () => string][]) =>
    `{${fields
      .filter(() => random() < 0.8)
      .map(([key, value]) => `${JSON.stringify(key)}:${value()}`)
      .join(",")}}`;
  const scalar = (): string =>
    pick([
      () => JSON.stringify(pick(NUMBERS)),
      () => JSON.stringify(random() * 6 - 1),
      () => pick(NUMBER_TEXTS),
      () => JSON.stringify(pick(STRINGS)),
      () => pick(["true", "false", "null", "{}", "[]", '["mid"]', '{"__proto__":1}']),
    ])();
  const step = () => object(STEP_FIELDS.map((key) => [key, scalar]));
  const spec = () =>
    random() < 0.9
      ? object([
          ["label", scalar],
          ["blurb", scalar],
          ["beats", scalar],
          ["steps", () => (random() < 0.8 ? list(12, step) : scalar())],
        ])
      : pick([scalar, () => list(3, scalar)])();
  const record = () =>
    random() < 0.8
      ? object([
          ["id", () => JSON.stringify(`custom:${Math.floor(random() * 1e6)}`)],
          ["spec", spec],
        ])
      : pick([scalar, () => object(SPEC_FIELDS.map((key) => [key, scalar]))])();
  return () => (random() < 0.85 ? list(8, record) : pick([scalar, record])());
}

/** Stored text: random JSON, often with a few characters replaced or the end cut off. */
function storedTexts(seed: number): string[] {
  const random = seededRandom(seed);
  const json = jsonSource(random);
  return Array.from({ length: CASES }, () => {
    const text = json();
    if (random() < 0.7) return text;
    const chars = [...text];
    for (let k = Math.floor(random() * 3); k >= 0; k--) {
      chars[Math.floor(random() * chars.length)] = String.fromCharCode(Math.floor(random() * 128));
    }
    return chars.slice(0, Math.ceil(random() * chars.length)).join("");
  });
}

/** A bar at 120 BPM with one slice of each voice. */
const context = makeFillContext(
  [
    { start: 0, dur: 0.2, voice: "low", velocity: 120, amp: 0.9 },
    { start: 0.5, dur: 0.2, voice: "mid", velocity: 110, amp: 0.8 },
    { start: 0.75, dur: 0.1, voice: "high", velocity: 60, amp: 0.2 },
  ],
  0.5,
  0,
  2,
);

describe("parseMyFills", () => {
  test.each([1, 2, 3])("seed %i: a list of fills that build within their clamps", (seed) => {
    for (const text of storedTexts(seed)) {
      const fills = parseMyFills(text);
      expect(fills.length).toBeLessThanOrEqual(MY_FILLS_LOADED);
      for (const fill of fills) {
        expect(typeof fill.id === "string" && fill.id.length > 0).toBe(true);
        expect(fill.style.id).toBe(fill.id);
        expect(fill.style.color).toMatch(/^#[0-9a-f]{6}$/);
        expect(fill.style.label.length).toBeGreaterThan(0);
        expect(fill.style.label.length).toBeLessThanOrEqual(28);
        expect([1, 2, 3, 4]).toContain(fill.style.beats);
        const steps = fill.style.build(context);
        expect(steps.length).toBeLessThanOrEqual(64);
        const outside = steps.filter(
          (step) =>
            !(step.at >= 0 && step.at < fill.style.beats * context.beat) ||
            !(step.gain >= 0.05 && step.gain <= 3) ||
            !(step.rate >= 0.4 && step.rate <= 2.2) ||
            !(step.rateEnd === undefined || (step.rateEnd >= 0.05 && step.rateEnd <= 2.2)) ||
            typeof step.reverse !== "boolean" ||
            !["low", "mid", "high"].includes(step.voice),
        );
        expect(outside).toEqual([]);
      }
    }
  });
});

describe("parseStarred", () => {
  test.each([4, 5])("seed %i: built-in fill ids only", (seed) => {
    const random = seededRandom(seed * 31);
    for (const text of storedTexts(seed)) {
      // Some texts become lists of ids, built-in or not.
      const ids =
        random() < 0.3
          ? JSON.stringify(text.split(/[^a-z]+/).concat(["roll", "paradiddle"]))
          : text;
      for (const id of parseStarred(ids)) expect(findBuiltInFill(id)).toBeDefined();
    }
  });
});
