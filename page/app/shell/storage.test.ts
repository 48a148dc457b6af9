import { afterEach, describe, expect, test, vi } from "vitest";
import {
  STORAGE_KEYS,
  readStored,
  readStoredFlag,
  readStoredJson,
  readStoredNumber,
  writeStored,
  writeStoredJson,
} from "./storage.ts";
import { memoryStorage } from "../testing/memoryStorage.ts";

/** Storage whose every call throws, as a blocked or full store does. */
const brokenStorage = new Proxy({} as Storage, {
  get() {
    return () => {
      throw new DOMException("denied", "SecurityError");
    };
  },
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("with working storage", () => {
  test("reads back what was written", () => {
    vi.stubGlobal("localStorage", memoryStorage());
    writeStored(STORAGE_KEYS.theme, "aurora");
    writeStoredJson(STORAGE_KEYS.favStyles, ["paradiddle"]);
    expect(readStored(STORAGE_KEYS.theme)).toBe("aurora");
    expect(
      readStoredJson(STORAGE_KEYS.favStyles, (v) => (Array.isArray(v) ? v : null), []),
    ).toEqual(["paradiddle"]);
  });

  test.each([
    ["absent", {}, []],
    ["malformed JSON", { [STORAGE_KEYS.myFills]: "[not json" }, []],
    ["refused by the caller", { [STORAGE_KEYS.myFills]: '{"a":1}' }, []],
  ])("a JSON value %s gives the fallback", (_, items, fallback) => {
    vi.stubGlobal("localStorage", memoryStorage(items));
    expect(
      readStoredJson(STORAGE_KEYS.myFills, (v) => (Array.isArray(v) ? v : null), fallback),
    ).toBe(fallback);
  });

  test.each([
    ["1", false, true],
    ["0", true, false],
    ["yes", true, true],
    [undefined, true, true],
    [undefined, false, false],
  ])("flag %j with default %s reads %s", (stored, fallback, expected) => {
    vi.stubGlobal(
      "localStorage",
      memoryStorage(stored === undefined ? {} : { [STORAGE_KEYS.duck]: stored }),
    );
    expect(readStoredFlag(STORAGE_KEYS.duck, fallback)).toBe(expected);
  });

  test.each([
    ["0.25", 0.25],
    ["1", 1],
    ["1.5", 0.8],
    ["-0.1", 0.8],
    ["", 0.8],
    ["loud", 0.8],
    ["NaN", 0.8],
  ])("number %j in 0..1 reads %s (default 0.8)", (stored, expected) => {
    vi.stubGlobal("localStorage", memoryStorage({ [STORAGE_KEYS.outLevel]: stored }));
    expect(readStoredNumber(STORAGE_KEYS.outLevel, 0.8, 0, 1)).toBe(expected);
  });
});

describe.each([
  ["storage that throws on every call", () => vi.stubGlobal("localStorage", brokenStorage)],
  ["no storage at all", () => vi.stubGlobal("localStorage", undefined)],
  [
    "storage whose very property throws",
    () =>
      Object.defineProperty(globalThis, "localStorage", {
        configurable: true,
        get() {
          throw new DOMException("denied", "SecurityError");
        },
      }),
  ],
])("with %s", (_, install) => {
  afterEach(() => {
    Reflect.deleteProperty(globalThis, "localStorage");
  });

  test("reads give the defaults and writes never throw", () => {
    install();
    expect(() => writeStored(STORAGE_KEYS.theme, "crimson")).not.toThrow();
    expect(() => writeStoredJson(STORAGE_KEYS.exportSettings, { format: "wav" })).not.toThrow();
    expect(readStored(STORAGE_KEYS.theme)).toBeNull();
    expect(readStoredFlag(STORAGE_KEYS.duck, true)).toBe(true);
    expect(readStoredJson(STORAGE_KEYS.favStyles, () => ["x"], [])).toEqual([]);
    expect(readStoredNumber(STORAGE_KEYS.outLevel, 0.7)).toBe(0.7);
  });
});
