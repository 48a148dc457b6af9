import { describe, expect, test } from "vitest";
import {
  ariaDb,
  dbToFader,
  faderToDb,
  faderToGain,
  formatDb,
  stepPosition,
  UNITY_POSITION,
} from "./levelScale.ts";

describe("position to dB", () => {
  test.each([
    [0.06, -60],
    [0.18, -40],
    [0.36, -20],
    [0.52, -10],
    [0.64, -5],
    [0.78, 0],
    [1, 6],
    [0.89, 3],
    [0.03, -70],
    [0.0051, -60 - (1 - 0.0051 / 0.06) * 20],
    [1.5, 6],
  ])("%f reads %f dB", (position, db) => {
    expect(faderToDb(position)).toBeCloseTo(db, 9);
  });

  test.each([0.005, 0.003, 0, -1, Number.NaN])("%f is silence with gain 0", (position) => {
    expect(faderToDb(position)).toBe(-Infinity);
    expect(faderToGain(position)).toBe(0);
  });

  test("unity is 0.78 and gain 1; the top is +6 dB", () => {
    expect(faderToGain(UNITY_POSITION)).toBe(1);
    expect(faderToGain(1)).toBeCloseTo(1.9953, 4);
    expect(faderToGain(0.36)).toBeCloseTo(0.1, 9);
  });
});

describe("dB to position", () => {
  test.each([
    [-Infinity, 0],
    [Number.NaN, 0],
    [Infinity, 0],
    [-80, 0],
    [-90, 0],
    [-79.9, 0.006],
    [-70, 0.03],
    [-60, 0.06],
    [-7.5, 0.58],
    [0, 0.78],
    [6, 1],
    [12, 1],
  ])("%f dB sits at %f", (db, position) => {
    expect(dbToFader(db)).toBeCloseTo(position, 9);
  });

  test("inverts faderToDb over the audible travel", () => {
    for (let p = 0.006; p <= 1; p += 0.001) expect(dbToFader(faderToDb(p))).toBeCloseTo(p, 9);
  });
});

describe("readout text", () => {
  test.each([
    [-Infinity, "−∞"],
    [6, "+6.0"],
    [0, "0.0"],
    [-0.04, "0.0"],
    [0.04, "0.0"],
    [0.05, "+0.1"],
    [-3.5, "−3.5"],
    [-3.46, "−3.5"],
    [-70, "−70.0"],
    [2.25, "+2.3"],
  ])("%f dB reads %s", (db, text) => {
    expect(formatDb(db)).toBe(text);
  });

  test("the readout uses the minus sign, never a hyphen", () => {
    expect(formatDb(faderToDb(0.5)).startsWith("\u2212")).toBe(true);
  });

  test.each([
    [0.003, -60],
    [0.03, -60],
    [0.06, -60],
    [0.78, 0],
    [1, 6],
    [0.45, -14.4],
  ])("the slider value of %f is %f", (position, value) => {
    expect(ariaDb(position)).toBeCloseTo(value, 9);
  });
});

describe("steps", () => {
  const stepDb = (db: number, direction: number, fine = false) =>
    faderToDb(stepPosition(dbToFader(db), direction, fine));

  test.each([
    ["up from silence", -Infinity, 1, false, -60.5],
    ["fine up from silence", -Infinity, 1, true, -60.9],
    ["up from +5.8 stops at the top", 5.8, 1, false, 6],
    ["fine up from +5.8", 5.8, 1, true, 5.9],
    ["up at the top", 6, 1, false, 6],
    ["down from 0", 0, -1, false, -0.5],
    ["fine down from 0", 0, -1, true, -0.1],
    ["up from -3", -3, 1, false, -2.5],
    ["down from silence stays silent", -Infinity, -1, false, -Infinity],
  ])("%s", (_name, from, direction, fine, to) => {
    expect(stepDb(from, direction, fine)).toBeCloseTo(to, 9);
  });

  test("a step up from position 0.003 reads −60.5 dB; from +5.8 dB it reads +6.0, not +6.3", () => {
    expect(formatDb(faderToDb(stepPosition(0.003, 1, false)))).toBe("−60.5");
    expect(formatDb(faderToDb(stepPosition(dbToFader(5.8), 1, false)))).toBe("+6.0");
  });
});
