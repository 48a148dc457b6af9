import { describe, expect, test } from "vitest";
import { makeDescribedFill } from "../../engine/library/describedFill.ts";
import { dealDiceRoll } from "./diceRoll.ts";
import { builtInFills } from "../../engine/library/builtInFills.ts";
import { fillFamilies, fillPages } from "../../engine/library/fillFamilies.ts";
import {
  builtInPadOrder,
  padGroups,
  pageCount,
  selectedLivesOn,
  type BrowserLists,
} from "./padGroups.ts";

const spec = (label: string) => ({ label, beats: 1, steps: [{ at: 0, voice: "low" }] });
const sessionFill = makeDescribedFill("custom:1", spec("Session One"));
const savedFill = makeDescribedFill("custom:2", spec("Saved One"));
const none: BrowserLists = { session: [], saved: [], starred: [], dice: null };

const headings = (page: Parameters<typeof padGroups>[0], lists: BrowserLists) =>
  padGroups(page, lists).map((group) => `${group.heading}: ${group.pads.length}`);

describe("the pad area's groups", () => {
  test("a family page: its three families in library order, six pads each", () => {
    expect(headings(1, none)).toEqual(["Studio Drummer: 6", "Live Drummer: 6", "Genre: 6"]);
    expect(headings(4, none)).toEqual(["Sampler: 6", "Pitch & Speed: 6", "Edit: 6"]);
    expect(padGroups(1, none)[0].pads.map((pad) => pad.fill.id)).toEqual([
      "linear",
      "eighthpoly",
      "paradiddle",
      "tumble",
      "flam",
      "roll",
    ]);
  });

  test("this session's described fills head every page but My Fills", () => {
    const lists = { ...none, session: [sessionFill], dice: dealDiceRoll() };
    for (const page of [1, 2, 3, 4, 5, 7] as const) {
      const first = padGroups(page, lists)[0];
      expect([first.heading, first.hint, first.pads[0].fill.id]).toEqual([
        "Described",
        "This session — star the keepers",
        "custom:1",
      ]);
    }
    expect(headings(6, lists)).toEqual([]);
  });

  test("My Fills: saved described fills, then the starred roster in starring order", () => {
    const lists = {
      ...none,
      session: [sessionFill],
      saved: [savedFill],
      starred: ["roll", "linear"],
    };
    const groups = padGroups(6, lists);
    expect(groups.map((group) => [group.heading, group.hint])).toEqual([
      ["Described", "Starred describe-a-fill results — saved on this device"],
      ["From the roster", "Built-in fills you starred"],
    ]);
    expect(groups[1].pads.map((pad) => pad.fill.id)).toEqual(["roll", "linear"]);
    expect(headings(6, { ...none, starred: ["roll"] })).toEqual(["From the roster: 1"]);
  });

  test("Dice Roll: the three dealt groups, or nothing before a deal", () => {
    expect(headings(7, { ...none, dice: dealDiceRoll() })).toEqual([
      "Drummer: 6",
      "Producer: 6",
      "Legends: 6",
    ]);
    expect(headings(7, none)).toEqual([]);
  });

  test("pads keep their identity from one call to the next", () => {
    expect(padGroups(1, none)[0].pads[0]).toBe(padGroups(1, none)[0].pads[0]);
    const lists = { ...none, session: [sessionFill] };
    expect(padGroups(2, lists)[0].pads[0]).toBe(padGroups(3, lists)[0].pads[0]);
  });
});

describe("the Library column's counts and dots", () => {
  test("18 on every page but My Fills, which counts saved plus starred", () => {
    const lists = { saved: [savedFill], starred: ["roll", "flam"] };
    expect([1, 2, 3, 4, 5, 7].map((page) => pageCount(page as 1, lists))).toEqual([
      18, 18, 18, 18, 18, 18,
    ]);
    expect(pageCount(6, lists)).toBe(3);
    expect(pageCount(6, { saved: [], starred: [] })).toBe(0);
  });

  test.each([
    { id: "roll", starred: [], saved: [], pages: [1] },
    { id: "roll", starred: ["roll"], saved: [], pages: [1, 6] },
    { id: "tapestop", starred: [], saved: [], pages: [2] },
    { id: "custom:2", starred: [], saved: [savedFill], pages: [6] },
    { id: "custom:1", starred: [], saved: [savedFill], pages: [] },
    { id: "no-such", starred: [], saved: [], pages: [] },
  ])("$id lives on $pages", ({ id, starred, saved, pages }) => {
    const on = [1, 2, 3, 4, 5, 6, 7].filter((page) =>
      selectedLivesOn(page as 1, id, { starred, saved }),
    );
    expect(on).toEqual(pages);
  });
});

describe("the pads' order across pages", () => {
  test("every built-in fill once, page by page in the buttons' order, each page as it shows", () => {
    const order = builtInPadOrder();
    expect(new Set(order.map((fill) => fill.id)).size).toBe(builtInFills.length);
    expect(order).toHaveLength(builtInFills.length);
    const pageOf = (family: string) => fillFamilies.find((entry) => entry.id === family)!.page;
    const place = (page: number) => fillPages.findIndex((entry) => entry.id === page);
    const places = order.map((fill) => place(pageOf(fill.family)));
    // The families' own order interleaves pages (Drummer II's lie between Drummer's).
    expect(places).toEqual([...places].sort((a, b) => a - b));
    expect(order.slice(0, 6).map((fill) => fill.id)).toEqual(
      padGroups(1, none)[0].pads.map((pad) => pad.fill.id),
    );
  });
});
