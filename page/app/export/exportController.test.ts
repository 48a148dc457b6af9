/**
 * The export flow in node, through the screen's controller: the current export handed over after
 * every change (none before a phrase exists), settings stored whole and the rate handed to the
 * loop's decoding, and a run of changes rebuilt at a bounded pace.
 */
import { beforeEach, describe, expect, test } from "vitest";
import type { ExportFile } from "../../engine/export/exportFile.ts";
import type { LoopSource } from "../../engine/intake/loopSource.ts";
import { sharedBase64, wavToBase64, writeWavShared } from "../../engine/export/wavWriter.ts";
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
const bitDepth = (file: ExportFile | null) =>
  file ? new DataView(file.bytes.buffer).getUint16(34, true) : null;

/** Waits until nothing new has been handed over for `quietMs` (a busy machine delays timers). */
async function settled(quietMs = 300): Promise<void> {
  let count = -1;
  while (count !== heard.length) {
    count = heard.length;
    await new Promise((resolve) => setTimeout(resolve, quietMs));
  }
}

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
    // The last change is the one exported in the end: 24-bit.
    await until(() => heard.length > count && bitDepth(last()) === 24);
    const elapsed = Date.now() - start;
    await settled();
    const rebuilds = heard.length - count;
    expect(rebuilds).toBeGreaterThanOrEqual(1);
    expect(rebuilds).toBeLessThanOrEqual(Math.ceil(elapsed / 100) + 1);
    expect(bitDepth(last())).toBe(24);
  });

  test("the phrase's WAV export is the very file the preview voice was sent; its base64 too", async () => {
    const { store } = h.controller;
    await h.controller.loadSource(source);
    await until(() => last() !== null);
    const voice = wavToBase64(store.phrase.value!.audio);
    expect(last()!.bytes).toBe(writeWavShared(store.phrase.value!.audio, 24));
    expect(sharedBase64(last()!.bytes)).toBe(voice);
  });

  test("a change that leaves every input of the export as it was builds and hands over nothing", async () => {
    const { exports } = h.controller;
    await h.controller.loadSource(source);
    await until(() => last() !== null);
    await settled();
    const count = heard.length;
    exports.update({ scope: "phrase", bitDepth: 24 });
    await settled();
    expect(heard.length).toBe(count);
    exports.update({ scope: "fill" });
    await until(() => heard.length > count);
    expect(last()!.name).toContain("(fill)");
  });
});
