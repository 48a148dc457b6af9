import { describe, expect, test } from "vitest";
import {
  dbAngle,
  facePoint,
  majorLabels,
  majorTicks,
  minorTicks,
  percentLabels,
} from "./vuFace.ts";

describe("the VU face's drawing", () => {
  test.each([
    [0, 100, 150, 96],
    [90, 100, 250, 196],
    [-90, 50, 100, 196],
  ])("angle %f at radius %f is (%f, %f)", (angle, r, x, y) => {
    const point = facePoint(angle, r);
    expect(point.x).toBeCloseTo(x, 9);
    expect(point.y).toBeCloseTo(y, 9);
  });

  test("the scale runs from the left stop at −20 dB to the right stop at +3 dB", () => {
    expect(dbAngle(-20)).toBe(-52);
    expect(dbAngle(3)).toBe(52);
    expect(dbAngle(0)).toBeCloseTo(-52 + 104 * Math.pow(20 / 23, 1.55), 9);
  });

  test("labels: sizes of the negative marks, signed marks above 0, red above 0", () => {
    expect(majorLabels.map((label) => label.text)).toEqual([
      "20",
      "10",
      "7",
      "5",
      "3",
      "2",
      "1",
      "0",
      "+1",
      "+2",
      "+3",
    ]);
    expect(majorLabels.filter((label) => label.hot).map((label) => label.text)).toEqual([
      "+1",
      "+2",
      "+3",
    ]);
    expect(majorTicks.map((tick) => tick.width)).toEqual([
      1.6, 1.6, 1.6, 1.6, 1.6, 1.6, 1.6, 2.4, 1.6, 1.6, 1.6,
    ]);
    expect(minorTicks).toHaveLength(8);
  });

  test("the percentage row puts 0 % on the left stop and 100 % on 0 VU", () => {
    const at = (text: string) => percentLabels.find((label) => label.text === text)!.at;
    expect(at("0")).toEqual(facePoint(-52, 110));
    expect(at("100").x).toBeCloseTo(facePoint(dbAngle(0), 110).x, 9);
    expect(at("40").x).toBeCloseTo(facePoint(dbAngle(20 * Math.log10(0.4)), 110).x, 9);
  });
});
