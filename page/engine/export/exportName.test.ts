import { expect, test } from "vitest";
import { exportFileName, midiTrackName } from "./exportName.ts";

test.each([
  ["My Loop.take.wav", "Linear Run", "fill", "midi", "My Looptake - Linear Run (fill).mid"],
  [
    "DAW capture 3 · auto-loop 2 bars",
    "Linear Run",
    "phrase",
    "wav",
    "DAW capture 3  auto-loop 2 bars - Linear Run.wav",
  ],
  [null, "!!!", "phrase", "wav", "Loop - Loop.wav"],
  ["beat.", "Roll", "phrase", "wav", "beat - Roll.wav"],
  [".wav", "Roll", "phrase", "wav", "Loop - Roll.wav"],
] as const)("%j with %j (%s, %s) is named %j", (loop, label, scope, format, name) => {
  expect(exportFileName(loop, label, scope, format)).toBe(name);
});

test("the track name keeps the fill label as it is", () => {
  expect(midiTrackName("Funk 96.wav", "Smells Like…")).toBe("Funk 96 — Smells Like…");
});
