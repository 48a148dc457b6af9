import { expect, test } from "vitest";
import { starterWorkingOrder } from "./starterOrder.ts";

const storedTempi = [105, 80, 97, 94, 133, 71, 95, 85, 164, 79].map((bpm) => ({ bpm }));

/** A repeatable stand-in for Math.random. */
function seeded(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

test.each([1, 2, 3, 42, 1234])("97 BPM first, then a permutation of the rest (seed %i)", (seed) => {
  const order = starterWorkingOrder(storedTempi, seeded(seed));
  expect(order[0]).toBe(2);
  expect([...order].sort((a, b) => a - b)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
});

test("the shuffle is Fisher-Yates over the stored order", () => {
  // random() = 0 swaps each position with the first of the rest: a rotation by one.
  expect(starterWorkingOrder(storedTempi, () => 0)).toEqual([2, 1, 3, 4, 5, 6, 7, 8, 9, 0]);
  // random() just under 1 swaps each position with itself: the stored order.
  expect(starterWorkingOrder(storedTempi, () => 0.999999)).toEqual([2, 0, 1, 3, 4, 5, 6, 7, 8, 9]);
});

test("every order of the rest can come up, about equally often", () => {
  const random = seeded(7);
  const firstAfter = new Map<number, number>();
  const runs = 9000;
  for (let i = 0; i < runs; i++) {
    const second = starterWorkingOrder(storedTempi, random)[1];
    firstAfter.set(second, (firstAfter.get(second) ?? 0) + 1);
  }
  expect([...firstAfter.keys()].sort((a, b) => a - b)).toEqual([0, 1, 3, 4, 5, 6, 7, 8, 9]);
  for (const count of firstAfter.values()) expect(Math.abs(count - runs / 9)).toBeLessThan(150);
});

test("no loop at 97 BPM falls back to the third stored; none gives an empty order", () => {
  expect(starterWorkingOrder([{ bpm: 1 }, { bpm: 2 }, { bpm: 3 }], () => 0.5)[0]).toBe(2);
  expect(starterWorkingOrder([])).toEqual([]);
});
