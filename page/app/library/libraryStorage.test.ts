import { afterEach, describe, expect, test, vi } from "vitest";
import { makeDescribedFill } from "../../engine/library/describedFill.ts";
import { loadMyFills, loadStarred, saveMyFills, saveStarred } from "./libraryStorage.ts";
import { memoryStorage } from "../testing/memoryStorage.ts";

const STARRED = "korvex.tamberlo.favstyles";
const MY_FILLS = "korvex.tamberlo.myfills";

function withStorage(initial: Record<string, string> = {}, quota = Infinity) {
  const items = new Map(Object.entries(initial));
  vi.stubGlobal("localStorage", memoryStorage(items, { quota }));
  return items;
}

const spec = (label: string) => ({ label, beats: 2, steps: [{ at: 0, voice: "mid", gain: 1 }] });

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("starred built-in fills", () => {
  test.each([
    ["absent", undefined, []],
    ["not JSON", "[linear", []],
    ["an object", '{"0":"linear"}', []],
    ["a string", '"linear"', []],
    [
      "mixed entries",
      '["roll", 7, null, "no-such-fill", "linear", {"id":"flam"}]',
      ["roll", "linear"],
    ],
  ])("%s reads as its usable ids", (_, stored, expected) => {
    withStorage(stored === undefined ? {} : { [STARRED]: stored });
    expect(loadStarred()).toEqual(expected);
  });

  test("round trip in starring order; a refused write is ignored", () => {
    const items = withStorage();
    saveStarred(["roll", "linear"]);
    expect(items.get(STARRED)).toBe('["roll","linear"]');
    expect(loadStarred()).toEqual(["roll", "linear"]);
    withStorage({}, 4);
    expect(() => saveStarred(["roll"])).not.toThrow();
  });

  test("storage that throws on every call reads as empty and takes writes silently", () => {
    vi.stubGlobal("localStorage", {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    });
    expect(loadStarred()).toEqual([]);
    expect(loadMyFills()).toEqual([]);
    expect(() => saveStarred(["roll"])).not.toThrow();
    expect(() => saveMyFills([makeDescribedFill("custom:1", spec("A"))])).not.toThrow();
  });
});

describe("My Fills", () => {
  test("damaged records are skipped; specs are kept exactly as stored", () => {
    const records = [
      { id: "custom:1", spec: spec("Keeper") },
      { id: "", spec: spec("No id") },
      { id: "custom:2" },
      { id: "custom:3", spec: null },
      "text",
      null,
      { id: "custom:4", spec: { label: 12, beats: "lots", steps: "none", extra: true } },
    ];
    withStorage({ [MY_FILLS]: JSON.stringify(records) });
    const fills = loadMyFills();
    expect(fills.map((fill) => fill.id)).toEqual(["custom:1", "custom:4"]);
    expect(fills[1].spec).toEqual((records[6] as { spec: unknown }).spec);
    expect(fills[1].style).toMatchObject({ label: "Your Fill", beats: 2, family: "pocket" });
  });

  test.each([["{"], ['{"id":"custom:1"}'], ["42"], [""]])("%j reads as empty", (stored) => {
    withStorage({ [MY_FILLS]: stored });
    expect(loadMyFills()).toEqual([]);
  });

  test("at most 60 are loaded; more than 60 are all written", () => {
    const many = Array.from({ length: 61 }, (_, k) => ({ id: `custom:${k}`, spec: spec(`F${k}`) }));
    const items = withStorage({ [MY_FILLS]: JSON.stringify(many) });
    const loaded = loadMyFills();
    expect(loaded.length).toBe(60);
    expect(loaded.at(-1)!.id).toBe("custom:59");
    const extra = [
      ...loaded,
      makeDescribedFill("custom:x", spec("X")),
      makeDescribedFill("custom:y", spec("Y")),
    ];
    saveMyFills(extra);
    expect(JSON.parse(items.get(MY_FILLS)!).length).toBe(62);
  });

  test("an oversized list that storage refuses leaves the stored one as it was", () => {
    const items = withStorage(
      { [MY_FILLS]: JSON.stringify([{ id: "custom:1", spec: spec("A") }]) },
      200,
    );
    const big = Array.from({ length: 30 }, (_, k) =>
      makeDescribedFill(`custom:${k}`, spec(`F${k}`)),
    );
    expect(() => saveMyFills(big)).not.toThrow();
    expect(loadMyFills().map((fill) => fill.id)).toEqual(["custom:1"]);
    expect(items.size).toBe(1);
  });

  test("a spec JSON cannot hold is not written and does not throw", () => {
    const items = withStorage();
    const cyclic: Record<string, unknown> = { label: "Loop", steps: [] };
    cyclic.self = cyclic;
    expect(() => saveMyFills([makeDescribedFill("custom:1", cyclic)])).not.toThrow();
    expect(items.has(MY_FILLS)).toBe(false);
  });
});
