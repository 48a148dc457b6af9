import { expect, test } from "vitest";
import { cutBuffer, cutView } from "./assemblePhrase.ts";
import { audioOf } from "../testing/fillFixtures.ts";

test.each([
  ["a stretch inside the buffer", 0.25, 0.5],
  ["a stretch running past the end", 0.75, 2],
  ["an empty stretch", 0.5, 0.5],
  ["sub-sample bounds", 0.10001, 0.20001],
  ["a stretch starting past the end", 1.5, 2],
])("cutView holds the frames cutBuffer copies: %s", (_, from, to) => {
  const audio = audioOf(1, (n) => n + 1, 48000, 2);
  const view = cutView(audio, from, to);
  const copy = cutBuffer(audio, from, to);
  expect(view.length).toBe(copy.length);
  for (let c = 0; c < 2; c++) expect(view.getChannelData(c)).toEqual(copy.getChannelData(c));
});
