/**
 * The export flow in node, through the screen's controller: the current export handed over after
 * every change (none before a phrase exists), settings stored whole and the rate handed to the
 * loop's decoding, and a run of changes rebuilt at a bounded pace.
 */
import { beforeEach, describe, expect, test } from "vitest";
import type { ExportFile } from "../../engine/export/exportFile.ts";
import type { LoopSource } from "../../engine/intake/loopSource.ts";
import { readWav } from "../../engine/intake/wavReader.ts";
import { syntheticLoop } from "../../engine/testing/syntheticLoop.ts";
import { until, controllerHarness } from "../testing/controllerHarness.ts";

const RATE = 16000;
const source: LoopSource = {
  id: -1,
  name: "Groove 100.wav",
  data: syntheticLoop({ bpm: 100, bars: 2, sampleRate: RATE }).audio,
  bpm: 100,
};

const h = controllerHarness();
let heard: (ExportFile | null)[];

beforeEach(() => {
  heard = [];
  h.controller.exports.listen((file) => heard.push(file));
});

const last = () => heard.at(-1) ?? null;

describe("the current export", () => {
  test("none before a phrase; then the phrase's WAV; every setting change gives a new file", async () => {
    const { exports } = h.controller;
    await until(() => heard.length > 0);
    expect(heard).toEqual([null]);
    await h.controller.loadSource(source);
    await until(() => last() !== null);
    expect(last()!.name).toBe("Groove 100 - Paradiddle.wav");
    expect(readWav(last()!.bytes)!.sampleRate).toBe(RATE);

    exports.update({ format: "midi", scope: "fill", mapId: "bfd" });
    await until(() => last()!.name.endsWith(".mid"));
    expect(last()).toMatchObject({
      name: "Groove 100 - Paradiddle (fill).mid",
      type: "audio/midi",
    });
    expect(JSON.parse(h.items.get("korvex.tamberlo.export")!)).toEqual({
      format: "midi",
      scope: "fill",
      rate: 48000,
      bitDepth: 24,
      mapId: "bfd",
    });
    expect(exports.currentFile()).toBe(last());
  });

  test("the rate setting reaches the loop's decoding; other settings leave it alone", () => {
    const { store, exports } = h.controller;
    exports.update({ rate: 96000 });
    expect(store.rateSetting.value).toBe(96000);
    const before = store.rateSetting.value;
    exports.update({ bitDepth: 16 });
    expect(store.rateSetting.value).toBe(before);
  });

  test("a run of changes is rebuilt at most every 100 ms, and once after the last", async () => {
    const { exports } = h.controller;
    await h.controller.loadSource(source);
    await until(() => last() !== null);
    const count = heard.length;
    const start = Date.now();
    for (let k = 0; k < 10; k++) {
      exports.update({ bitDepth: k % 2 ? 24 : 32 });
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    await until(() => readWav(last()!.bytes) !== null && heard.length > count);
    await new Promise((resolve) => setTimeout(resolve, 250));
    const rebuilds = heard.length - count;
    expect(rebuilds).toBeGreaterThanOrEqual(1);
    expect(rebuilds).toBeLessThanOrEqual(Math.ceil((Date.now() - start) / 100) + 1);
    // The last change is the one exported: 24-bit.
    expect(new DataView(last()!.bytes.buffer).getUint16(34, true)).toBe(24);
  });
});
