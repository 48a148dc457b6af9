import { expect, test } from "vitest";
import { addScaled } from "./addScaled.ts";

const source = Float32Array.from({ length: 16 }, (_, n) => (n % 3) - 0.7 + n / 10);

/** The plain loop the four-frame one must equal, sum by sum. */
function plain(start: Float32Array, from: number, to: number, shift: number, store: boolean) {
  const out = start.slice();
  for (let n = from; n < to; n++) out[n] = (store ? 0 : out[n]) + 0.3 * source[n + shift];
  return out;
}

test.each([
  [2, 2],
  [2, 3],
  [1, 4],
  [3, 10],
  [0, 11],
  [5, 2],
])("frames %i..%i are added and stored as a plain loop does, and no others", (from, to) => {
  const start = Float32Array.from({ length: 14 }, (_, n) => n / 7 - 1);
  for (const store of [false, true]) {
    const out = start.slice();
    addScaled(out, source, from, to, 2, 0.3, store);
    expect(out).toEqual(plain(start, from, to, 2, store));
  }
});

test("a store into an untouched frame gives +0 where the product is −0, as an add would", () => {
  const out = new Float32Array(4);
  addScaled(out, Float32Array.of(-0, -0, -0, -0, -0), 0, 4, 1, 1, true);
  expect(Array.from(out).every((value) => Object.is(value, 0))).toBe(true);
});
