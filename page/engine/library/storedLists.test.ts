import { describe, expect, test } from "vitest";
import {
  parseMyFills,
  parseStarred,
  serializeMyFills,
  serializeStarred,
  toggleStar,
} from "./storedLists.ts";

describe("My Fills", () => {
  const record = (n: number) => ({
    id: `custom:${n}`,
    spec: { label: `Fill ${n}`, steps: [{ at: n % 4 }] },
  });

  test("61 stored: the first 60 load, and the 61st is lost at the next save", () => {
    const loaded = parseMyFills(JSON.stringify(Array.from({ length: 61 }, (_, n) => record(n))));
    expect(loaded).toHaveLength(60);
    expect(loaded[59].id).toBe("custom:59");
    expect(JSON.parse(serializeMyFills(loaded))).toHaveLength(60);
  });

  test("a stored fill keeps its id and its spec exactly as received", () => {
    const [fill] = parseMyFills(JSON.stringify([record(7)]));
    expect(fill.id).toBe("custom:7");
    expect(fill.style).toMatchObject({ id: "custom:7", label: "Fill 7", family: "pocket" });
    expect(JSON.parse(serializeMyFills([fill]))).toEqual([record(7)]);
  });

  test("records without a non-empty id or a spec are skipped", () => {
    const text = JSON.stringify([
      { id: "", spec: {} },
      { id: "x" },
      { spec: {} },
      null,
      3,
      record(1),
    ]);
    expect(parseMyFills(text).map((fill) => fill.id)).toEqual(["custom:1"]);
  });

  test.each([null, "", "{", "not json", '{"id":"x"}', "42"])(
    "malformed storage %j reads as empty",
    (text) => {
      expect(parseMyFills(text)).toEqual([]);
    },
  );

  test("more than 60 starred while the page is open are all written", () => {
    const fills = parseMyFills(JSON.stringify(Array.from({ length: 60 }, (_, n) => record(n))));
    const more = toggleStar(
      fills,
      parseMyFills(JSON.stringify([record(99)]))[0],
      (a, b) => a.id === b.id,
    );
    expect(JSON.parse(serializeMyFills(more))).toHaveLength(61);
  });
});

describe("starred built-in fills", () => {
  test("ids that are not built-in fills are dropped; order is kept", () => {
    expect(parseStarred(JSON.stringify(["roll", "gone", 5, "linear", "halftime"]))).toEqual([
      "roll",
      "linear",
      "halftime",
    ]);
  });

  test.each([null, "", "[", '{"roll":true}', '"roll"'])(
    "malformed storage %j reads as empty",
    (text) => {
      expect(parseStarred(text)).toEqual([]);
    },
  );

  test("toggling removes a present id and appends a new one; the list round-trips", () => {
    const starred = toggleStar(toggleStar(["roll", "flam"], "roll"), "trap");
    expect(starred).toEqual(["flam", "trap"]);
    expect(parseStarred(serializeStarred(starred))).toEqual(starred);
  });
});
