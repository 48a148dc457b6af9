import { describe, expect, test } from "vitest";
import { dimColour, highlightBox, placeCard } from "./tourPlacement.ts";

const window1020 = { width: 1020, height: 776 };

describe("the highlight", () => {
  test("is the target divided by the zoom and grown by 6 on every side", () => {
    expect(highlightBox({ left: 200, top: 100, width: 300, height: 50 }, 2)).toEqual({
      left: 94,
      top: 44,
      width: 162,
      height: 37,
    });
    expect(highlightBox({ left: 10, top: 10, width: 10, height: 10 }, 0)).toEqual({
      left: 4,
      top: 4,
      width: 22,
      height: 22,
    });
  });
});

describe("card placement", () => {
  test.each([
    [
      "below when there is room",
      { left: 300, top: 100, width: 200, height: 100 },
      { left: 300, width: 416, top: 212 },
    ],
    [
      "below at exactly 260 to spare",
      { left: 300, top: 100, width: 200, height: 416 },
      { left: 300, width: 416, top: 528 },
    ],
    [
      "above when there is not",
      { left: 300, top: 400, width: 200, height: 117 },
      { left: 300, width: 416, bottom: 388 },
    ],
    [
      "kept 8 inside the left edge",
      { left: -6, top: 50, width: 200, height: 40 },
      { left: 8, width: 416, top: 102 },
    ],
    [
      "kept 8 inside the right edge",
      { left: 900, top: 50, width: 100, height: 40 },
      { left: 596, width: 416, top: 102 },
    ],
  ])("%s", (_, highlight, card) => {
    expect(placeCard(highlight, window1020)).toEqual(card);
  });

  test("never wider than the window less 16", () => {
    expect(
      placeCard({ left: 50, top: 10, width: 10, height: 10 }, { width: 300, height: 600 }),
    ).toEqual({
      left: 8,
      width: 284,
      top: 32,
    });
  });

  test("without a target: centred, 64 above the bottom", () => {
    expect(placeCard(null, window1020)).toEqual({ left: 302, width: 416, bottom: 64 });
    expect(placeCard(null, { width: 400, height: 300 })).toEqual({
      left: 8,
      width: 384,
      bottom: 64,
    });
  });
});

describe("the dimming colour", () => {
  test.each([
    ["rgb(13, 10, 7)", "rgba(13, 10, 7, 0.72)"],
    ["rgba(236, 238, 241, 1)", "rgba(236, 238, 241, 0.72)"],
    ["rgb(13 10 7 / 50%)", "rgba(13, 10, 7, 0.72)"],
    ["rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0.65)"],
    ["transparent", "rgba(0, 0, 0, 0.65)"],
    ["", "rgba(0, 0, 0, 0.65)"],
  ])("%j", (background, colour) => {
    expect(dimColour(background)).toBe(colour);
  });
});
