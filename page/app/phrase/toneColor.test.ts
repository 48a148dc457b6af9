import { expect, test } from "vitest";
import { toneColor, voiceColor } from "./toneColor.ts";

test.each([
  [0, "rgb(224,83,59)"],
  [-1, "rgb(224,83,59)"],
  [0.17, "rgb(224,124,59)"], // halfway to the amber stop: 83 + 81 / 2 = 123.5 rounds up
  [0.34, "rgb(224,164,59)"],
  [0.49, "rgb(168,171,59)"],
  [0.64, "rgb(111,178,59)"],
  [0.82, "rgb(85,169,142)"],
  [1, "rgb(59,160,224)"],
  [2, "rgb(59,160,224)"],
  [Number.NaN, "rgb(224,83,59)"],
])("tone %f is %s", (tone, colour) => {
  expect(toneColor(tone)).toBe(colour);
});

test("voices sit at fixed points of the scale", () => {
  expect(voiceColor("low")).toBe(toneColor(0.12));
  expect(voiceColor("mid")).toBe(toneColor(0.5));
  expect(voiceColor("high")).toBe(toneColor(0.88));
});
