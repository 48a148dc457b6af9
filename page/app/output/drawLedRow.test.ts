import { expect, test } from "vitest";
import { ledFraction } from "./meterBallistics.ts";
import { holdSegment } from "./drawLedRow.ts";

test.each([
  [-120, null],
  [-48, null],
  [-47, { segment: 1, zone: 0 }],
  [-12, { segment: 36, zone: 0 }],
  [-11.9, { segment: 36, zone: 1 }],
  [-3, { segment: 45, zone: 1 }],
  [-2.9, { segment: 45, zone: 2 }],
  [0, { segment: 47, zone: 2 }],
  [3, { segment: 47, zone: 2 }],
])("a hold at %f dB marks %o", (db, marker) => {
  expect(holdSegment(ledFraction(db))).toEqual(marker);
});
