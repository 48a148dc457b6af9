import { afterEach, expect, test, vi } from "vitest";
import { readStartupSettings } from "./startup.ts";
import { STORAGE_KEYS } from "./storage.ts";
import { storedTheme } from "./themes.ts";
import { memoryStorage } from "../testing/memoryStorage.ts";

afterEach(() => {
  vi.unstubAllGlobals();
});

test.each([
  ["a first start", "", {}, { theme: "dark", tourOpen: true }, {}],
  [
    "a stored theme and a seen tour",
    "",
    { "korvex.theme": "aurora", "korvex.tamberlo.tour": "1" },
    { theme: "aurora", tourOpen: false },
    {},
  ],
  ["a stored hybrid", "", { "korvex.theme": "hybrid" }, { theme: "hybrid", tourOpen: true }, {}],
  [
    "an unknown stored theme",
    "",
    { "korvex.theme": "neon" },
    { theme: "dark", tourOpen: true },
    {},
  ],
  [
    "?theme=crimson",
    "?theme=crimson",
    { "korvex.theme": "aurora" },
    { theme: "crimson", tourOpen: true },
    { "korvex.theme": "crimson" },
  ],
  ["?tour=0", "?tour=0", {}, { theme: "dark", tourOpen: false }, { "korvex.tamberlo.tour": "1" }],
  ["?tour=1 changes nothing", "tour=1", {}, { theme: "dark", tourOpen: true }, {}],
  [
    "an unknown ?theme is ignored",
    "?theme=neon",
    { "korvex.theme": "aurora" },
    { theme: "aurora", tourOpen: true },
    { "korvex.theme": "aurora" },
  ],
])("%s", (_, search, stored, settings, storedAfter) => {
  const storage = memoryStorage(stored);
  vi.stubGlobal("localStorage", storage);
  expect(readStartupSettings(search)).toEqual(settings);
  for (const [key, value] of Object.entries(storedAfter))
    expect(storage.items.get(key)).toBe(value);
});

test("the query theme is kept for later starts", () => {
  vi.stubGlobal("localStorage", memoryStorage());
  readStartupSettings("?theme=crimson");
  expect(storedTheme()).toBe("crimson");
  expect(readStartupSettings("").theme).toBe("crimson");
});

test("without storage the query still applies to this start", () => {
  vi.stubGlobal("localStorage", undefined);
  expect(readStartupSettings("?theme=cool-light&tour=0")).toEqual({
    theme: "cool-light",
    tourOpen: false,
  });
  expect(STORAGE_KEYS.tour).toBe("korvex.tamberlo.tour");
});
