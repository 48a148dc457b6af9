import { describe, expect, test } from "vitest";
import { bannerBars, bannerColumnWidth, bannerDotX } from "./captureBanner.ts";

describe("capture banner geometry", () => {
  test.each([
    [0, 5],
    [60, 5],
    [120, 5],
    [160, 3.75],
  ])("%i peaks give columns %f units wide", (count, width) => {
    expect(bannerColumnWidth(count)).toBe(width);
  });

  test("bars are centred, at least 1.5 high, gold by level and the newest two red", () => {
    const bars = bannerBars([0, 0.5, 1, 0.2, 0.8]);
    expect(bars.map((b) => b.x)).toEqual([0, 5, 10, 15, 20]);
    expect(bars.map((b) => b.width)).toEqual([4.4, 4.4, 4.4, 4.4, 4.4]);
    expect(bars.map((b) => b.height)).toEqual([1.5, 15, 30, 6, 24]);
    for (const bar of bars) expect(bar.y + bar.height / 2).toBeCloseTo(18, 12);
    expect(bars.map((b) => b.color)).toEqual([
      "#E0A43B",
      "#E0A43B",
      "#E0A43B",
      "#F0574A",
      "#F0574A",
    ]);
    expect(bars.map((b) => b.opacity)).toEqual([0.4, 0.65, 0.9, 0.95, 0.95]);
  });

  test("160 peaks fill the strip with bars never narrower than 1 unit; hot or broken values stay inside", () => {
    const bars = bannerBars(
      Array.from({ length: 160 }, (_, i) => (i === 3 ? 7 : i === 4 ? NaN : 0.3)),
    );
    expect(bars.at(-1)!.x + bannerColumnWidth(160)).toBe(600);
    expect(bars[0].width).toBeCloseTo(3.15, 12);
    expect(bars[3].height).toBe(30);
    expect(bars[4].height).toBe(1.5);
    expect(bannerBars(Array(600).fill(0.1))[0].width).toBe(1);
  });

  test.each([
    [0, 3],
    [10, 53],
    [119, 596],
    [160, 596],
  ])("the dot after %i bars sits at %f", (count, x) => {
    expect(bannerDotX(count)).toBe(x);
  });
});
