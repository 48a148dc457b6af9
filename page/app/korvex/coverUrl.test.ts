import { describe, expect, test } from "vitest";
import { COVER_WIDTH_PX, PACK_ART_WIDTH_PX, coverUrl, pixelRatioFactor } from "./coverUrl.ts";

describe("cover addresses", () => {
  test.each([
    [1, 1],
    [1.25, 2],
    [2, 2],
    [2.5, 3],
    [4, 3],
    [undefined, 1],
    [0, 1],
    [Number.NaN, 1],
  ])("device pixel ratio %s counts %i", (ratio, factor) => {
    expect(pixelRatioFactor(ratio)).toBe(factor);
  });

  test.each([
    [
      "https://cdn.example/a.jpg?width=200",
      COVER_WIDTH_PX,
      1,
      "https://cdn.example/a.jpg?width=200",
    ],
    [
      "https://cdn.example/a.jpg?width=200",
      COVER_WIDTH_PX,
      2.5,
      "https://cdn.example/a.jpg?width=600",
    ],
    [
      "https://cdn.example/a.jpg?fit=cover&width=64&q=80",
      COVER_WIDTH_PX,
      4,
      "https://cdn.example/a.jpg?fit=cover&width=600&q=80",
    ],
    [
      "https://cdn.example/a.jpg?width=64",
      PACK_ART_WIDTH_PX,
      2,
      "https://cdn.example/a.jpg?width=224",
    ],
    [
      "https://cdn.example/a.jpg?width=64",
      PACK_ART_WIDTH_PX,
      undefined,
      "https://cdn.example/a.jpg?width=112",
    ],
    ["https://cdn.example/a.jpg", COVER_WIDTH_PX, 2, "https://cdn.example/a.jpg"],
    ["https://cdn.example/a.jpg?w=64", COVER_WIDTH_PX, 2, "https://cdn.example/a.jpg?w=64"],
    [
      "https://cdn.example/a.jpg?maxwidth=64",
      COVER_WIDTH_PX,
      2,
      "https://cdn.example/a.jpg?maxwidth=64",
    ],
    [
      "https://cdn.example/width=64.jpg?x=1",
      COVER_WIDTH_PX,
      2,
      "https://cdn.example/width=64.jpg?x=1",
    ],
    [
      "https://cdn.example/a.jpg?width=auto",
      COVER_WIDTH_PX,
      2,
      "https://cdn.example/a.jpg?width=auto",
    ],
  ])("%s at %i px, ratio %s", (url, width, ratio, expected) => {
    expect(coverUrl(url, width, ratio)).toBe(expected);
  });
});
