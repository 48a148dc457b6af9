import { expect, test } from "vitest";
import { isNewerVersion } from "./versionCompare.ts";

test.each([
  ["1.2.10", "1.2.9", true],
  ["1.2.9", "1.2.10", false],
  ["0.1.62", "0.1.61", true],
  ["2.0.0", "1.99.99", true],
  ["0.1.61", "0.1.61", false],
  ["1.3", "1.2.9", false],
  ["1.3.0", "1.2", false],
  ["1.3.0.1", "1.2.9", false],
  ["1.x.0", "1.2.9", false],
  ["", "0.1.61", false],
  ["1..2", "0.1.61", false],
])("%s newer than %s: %s", (candidate, running, newer) => {
  expect(isNewerVersion(candidate, running)).toBe(newer);
});
