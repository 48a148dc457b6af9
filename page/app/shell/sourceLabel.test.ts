import { expect, test } from "vitest";
import { SILENT_HINT, shellHint, silentHint, sourceLabel } from "./sourceLabel.ts";

test.each([
  [null, "Starter loop"],
  [-1, "Starter 1 of 10"],
  [-10, "Starter 10 of 10"],
  [1, "DAW capture"],
  [999_999, "DAW capture"],
  [1_000_000, "From the Korvex"],
  [1_000_007, "From the Korvex"],
])("source id %s reads %s", (id, label) => {
  expect(sourceLabel(id === null ? null : { id }, 10)).toBe(label);
});

test.each([
  ["loading a starter loop…", false, "loading a starter loop…"],
  ["loading that loop…", false, "loading that loop…"],
  ["couldn't load that starter loop", false, "couldn't load that starter loop"],
  ["Couldn't read that capture", false, "Couldn't read that capture"],
  ["Groove · 97 BPM — or capture your own track", false, null],
  ["loading a starter loop…", true, null],
  ["couldn't load that starter loop", true, null],
])("status %j while capturing=%s shows %j", (status, capturing, shown) => {
  expect(shellHint(status, capturing)).toBe(shown);
});

test("the paused-track warning follows previewSilent", () => {
  expect(silentHint(true)).toBe(SILENT_HINT);
  expect(silentHint(false)).toBeNull();
});
