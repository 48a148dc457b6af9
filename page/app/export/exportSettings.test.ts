import { afterEach, describe, expect, test, vi } from "vitest";
import {
  DEFAULT_EXPORT_SETTINGS,
  loadExportSettings,
  parseExportSettings,
  saveExportSettings,
} from "./exportSettings.ts";
import { rateDisplay, rateText, shortMapLabel, DEPTH_TITLE } from "./exportTexts.ts";
import { chooserDrumMaps } from "../../engine/export/drumMaps.ts";
import { memoryStorage } from "../testing/memoryStorage.ts";

const KEY = "korvex.tamberlo.export";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("reading the stored export settings", () => {
  test.each([
    { stored: null, expected: {} },
    { stored: "not json", expected: {} },
    { stored: "[1,2]", expected: {} },
    { stored: '"midi"', expected: {} },
    { stored: "null", expected: {} },
    {
      stored: '{"format":"midi","scope":"fill","rate":"source","bitDepth":32,"mapId":"bfd"}',
      expected: { format: "midi", scope: "fill", rate: "source", bitDepth: 32, mapId: "bfd" },
    },
    { stored: '{"format":"MIDI","scope":"Fill"}', expected: {} },
    { stored: '{"format":"aiff","scope":"loop"}', expected: {} },
    { stored: '{"rate":44100,"bitDepth":16}', expected: { rate: 44100, bitDepth: 16 } },
    { stored: '{"rate":"96000","bitDepth":"16"}', expected: {} },
    { stored: '{"rate":22050,"bitDepth":8}', expected: {} },
    { stored: '{"rate":88200,"bitDepth":24.5}', expected: { rate: 88200 } },
    { stored: '{"mapId":"agr"}', expected: { mapId: "agr" } },
    { stored: '{"mapId":"nope"}', expected: {} },
    { stored: '{"mapId":7,"format":"midi"}', expected: { format: "midi" } },
  ])("$stored", ({ stored, expected }) => {
    expect(parseExportSettings(stored)).toEqual({ ...DEFAULT_EXPORT_SETTINGS, ...expected });
  });

  test("written whole after a change and read back; broken storage gives the defaults", () => {
    const items = new Map<string, string>();
    vi.stubGlobal("localStorage", memoryStorage(items));
    const settings = { ...DEFAULT_EXPORT_SETTINGS, rate: "source" as const, mapId: "ad2" };
    saveExportSettings(settings);
    expect(JSON.parse(items.get(KEY)!)).toEqual(settings);
    expect(loadExportSettings()).toEqual(settings);
    vi.stubGlobal("localStorage", {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
    });
    expect(loadExportSettings()).toEqual(DEFAULT_EXPORT_SETTINGS);
    expect(() => saveExportSettings(settings)).not.toThrow();
  });
});

describe("the Export column's texts", () => {
  test.each([
    [44100, "44.1 kHz"],
    [48000, "48 kHz"],
    [88200, "88.2 kHz"],
    [96000, "96 kHz"],
    [22050, "22.1 kHz"],
  ])("%d Hz reads %s", (rate, text) => {
    expect(rateText(rate)).toBe(text);
  });

  test("a fixed rate above the loop's own is capped at the loop's rate", () => {
    expect(rateDisplay(96000, 44100)).toEqual({
      value: "44.1 kHz*",
      capped: true,
      title: "This loop is 44.1 kHz. Exporting it higher would add file size, not detail.",
    });
    expect(rateDisplay(96000, 48000).value).toBe("48 kHz*");
    expect(rateDisplay(44100, 48000)).toMatchObject({ value: "44.1 kHz", capped: false });
    expect(rateDisplay(48000, null)).toMatchObject({ value: "48 kHz", capped: false });
    expect(rateDisplay("source", 44100)).toMatchObject({ value: "Source", capped: false });
    expect(rateDisplay(48000, 48000).title).toMatch(/^Sample rate for the exported WAV\./);
  });

  test("map labels lose their trailing part in parentheses; depths have a three-line title", () => {
    expect(chooserDrumMaps.map(shortMapLabel)).toEqual([
      "General MIDI",
      "Superior / EZdrummer",
      "BFD 3",
      "SSD5",
      "Addictive Drums 2",
      "Groove Agent",
      "Groove template",
    ]);
    expect(DEPTH_TITLE.split("\n")).toEqual([
      "16-bit — Hardware samplers and anything that has to be small. Dithered.",
      "24-bit — What the Korvex ships. The right answer for a DAW.",
      "32-bit float — Exactly what was rendered, no quantising at all.",
    ]);
  });
});
