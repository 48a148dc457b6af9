import { describe, expect, test } from "vitest";
import { findBuiltInFill } from "../../engine/library/builtInFills.ts";
import { fillFamilies } from "../../engine/library/fillFamilies.ts";
import { dealDiceRoll, DICE_GROUPS, fillsOnPages, shuffle } from "./diceRoll.ts";

/** A seeded generator (mulberry32) so that the rolls are repeatable. */
function seeded(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const pageOf = (id: string) =>
  fillFamilies.find((family) => family.id === findBuiltInFill(id)?.family)?.page;

describe("the dice roll", () => {
  test("each group deals six different fills from its own pages", () => {
    const random = seeded(7);
    for (let run = 0; run < 50; run++) {
      const roll = dealDiceRoll(random);
      expect(roll.length).toBe(3);
      roll.forEach((ids, g) => {
        expect(ids.length).toBe(6);
        expect(new Set(ids).size).toBe(6);
        for (const id of ids) expect(DICE_GROUPS[g].pages).toContain(pageOf(id));
      });
    }
  });

  test("the pools are the kit pages (36), the recording pages (36) and the legends (18)", () => {
    expect(DICE_GROUPS.map((group) => fillsOnPages(group.pages).length)).toEqual([36, 36, 18]);
  });

  test("two rolls are independent", () => {
    const random = seeded(3);
    expect(dealDiceRoll(random)).not.toEqual(dealDiceRoll(random));
  });

  test("the shuffle reaches every order of three about equally often", () => {
    const random = seeded(11);
    const counts = new Map<string, number>();
    for (let k = 0; k < 6000; k++) {
      const order = shuffle(["a", "b", "c"], random).join("");
      counts.set(order, (counts.get(order) ?? 0) + 1);
    }
    expect(counts.size).toBe(6);
    for (const count of counts.values()) expect(Math.abs(count - 1000)).toBeLessThan(120);
  });
});
