/**
 * The screen's rules in node, through its controller with the engine's own decoder: loading and
 * the loop tempo, follow-host, typed and corrected tempi, stretching and the chosen bar, the
 * library build, and re-decoding at a new working rate.
 */
import { describe, expect, test, vi } from "vitest";
import { makeSilence } from "../../engine/core/audioData.ts";
import { writeWav } from "../../engine/export/wavWriter.ts";
import type { LoopSource } from "../../engine/intake/loopSource.ts";
import { syntheticLoop } from "../../engine/testing/syntheticLoop.ts";
import { until, controllerHarness } from "../testing/controllerHarness.ts";

const RATE = 16000;

function starter(bpm: number, bars: number, id = -1): LoopSource {
  return {
    id,
    name: `Groove ${bpm}`,
    data: syntheticLoop({ bpm, bars, sampleRate: RATE }).audio,
    bpm,
  };
}

const h = controllerHarness();

describe("loading", () => {
  test("a source's own tempo is kept; its bars are counted; the whole library is built", async () => {
    const { store } = h.controller;
    await h.controller.loadSource(starter(100, 2));
    expect([store.loopBpm.value, store.loopBpmEstimated.value]).toEqual([100, false]);
    expect(store.bars.value).toBe(2);
    expect(store.phrase.value?.fill.id).toBe("paradiddle");
    expect(store.building.value).toBe(true);
    await until(() => !store.building.value);
    expect(store.built.value).toHaveLength(90);
    expect(store.built.value[0].id).toBe("paradiddle");
  });

  test("a new loop clears the play-at tempo; the same source id again changes nothing", async () => {
    const { store } = h.controller;
    await h.controller.loadSource(starter(100, 1));
    h.controller.setPlayAtText("120");
    const loop = store.loop.value;
    await h.controller.loadSource(starter(100, 1));
    expect(store.loop.value).toBe(loop);
    expect(store.playAtBpm.value).toBe(120);
    await h.controller.loadSource(starter(90, 1, -2));
    expect(store.playAtBpm.value).toBeNull();
    expect(store.loopBpm.value).toBe(90);
  });

  test("refused and undecodable files show their messages; the loop stays", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { store } = h.controller;
    await h.controller.loadSource(starter(100, 1));
    const loop = store.loop.value;
    await h.controller.loadFiles([new File(["x"], "a.mid", { type: "audio/midi" })], false);
    expect(store.error.value).toMatch(/^Tamberlo needs audio, not MIDI/);
    await h.controller.loadFiles([new File(["junk"], "a.wav", { type: "audio/wav" })], false);
    expect(store.error.value).toBe("Couldn't decode that file.");
    expect(store.loop.value).toBe(loop);
  });
});

describe("tempo", () => {
  test("following the host folds its tempo to the loop's; near the loop tempo there is none", async () => {
    const { store } = h.controller;
    await h.controller.loadSource(starter(72, 1));
    h.controller.setHost(140, false);
    expect(store.playAtBpm.value).toBe(70);
    h.controller.setHost(72.03, false);
    expect(store.playAtBpm.value).toBeNull();
    h.controller.toggleFollowHost();
    h.controller.setHost(140, false);
    expect(store.playAtBpm.value).toBeNull();
  });

  test.each([
    // typed, play-at tempo after
    ["100.03", null],
    ["120", 120],
    ["500", 300],
    ["12", 40],
    ["fast", "unchanged"],
  ] as const)("typing %s gives %s and turns follow-host off", async (text, after) => {
    const { store } = h.controller;
    await h.controller.loadSource(starter(100, 1));
    h.controller.setPlayAtText("110");
    h.controller.toggleFollowHost();
    h.controller.setPlayAtText(text);
    expect(store.playAtBpm.value).toBe(after === "unchanged" ? 110 : after);
    expect(store.followHost.value).toBe(after === "unchanged");
  });

  test("½× and 2× halve and double the play-at tempo", async () => {
    const { store } = h.controller;
    await h.controller.loadSource(starter(100, 1));
    h.controller.scalePlayAt(0.5);
    expect(store.playAtBpm.value).toBe(50);
    h.controller.scalePlayAt(2);
    h.controller.scalePlayAt(2);
    expect(store.playAtBpm.value).toBe(200);
  });

  test("fixing the loop tempo changes the grid, clears the estimate and the play-at tempo", async () => {
    const { store } = h.controller;
    await h.controller.loadSource({ ...starter(100, 2), bpm: null });
    expect(store.loopBpmEstimated.value).toBe(true);
    h.controller.setPlayAtText("120");
    h.controller.fixLoopTempo("50");
    expect([store.loopBpm.value, store.loopBpmEstimated.value, store.playAtBpm.value]).toEqual([
      50,
      false,
      null,
    ]);
    expect(store.bars.value).toBe(1);
    expect(store.working.value).toBe(store.loop.value?.audio);
  });
});

describe("stretching and bars", () => {
  test("a new tempo keeps the pads and the phrase while stretching, then rebuilds on bar 1 of the stretched loop", async () => {
    const { store } = h.controller;
    await h.controller.loadSource(starter(100, 4));
    await until(() => !store.building.value);
    h.controller.setBar(2);
    expect(store.chosenBar.value).toBe(2);
    const before = store.phrase.value;
    h.controller.setPlayAtText("50");
    expect(store.stretching.value).toBe(true);
    expect([store.built.value.length, store.phrase.value]).toEqual([90, before]);
    await until(() => !store.stretching.value);
    expect(store.chosenBar.value).toBe(0);
    expect(store.bars.value).toBe(4);
    expect(store.working.value!.duration).toBeCloseTo(2 * store.loop.value!.audio.duration, 2);
    // The old phrase stays until the stretched loop's own is built.
    await until(() => store.phrase.value !== before);
    expect(store.phrase.value!.totalSec).toBeCloseTo(2 * (240 / 50), 6);
  });

  test("a stretch finished after the tempo moved on is dropped", async () => {
    const { store } = h.controller;
    await h.controller.loadSource(starter(100, 1));
    h.controller.setPlayAtText("80");
    h.controller.setPlayAtText("120");
    await until(() => !store.stretching.value);
    expect(store.stretchResult.value?.ratio).toBe(1.2);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(store.stretchResult.value?.ratio).toBe(1.2);
  });
});

describe("working rate", () => {
  test("a user file is decoded again whenever its working rate changes, keeping its tempo", async () => {
    const { store } = h.controller;
    // writeWav fills a fresh ArrayBuffer, never a shared one.
    const bytes = writeWav(makeSilence(2, 96000, 96000), 24) as Uint8Array<ArrayBuffer>;
    await h.controller.loadFiles(
      [new File([bytes], "take 100bpm.wav", { type: "audio/wav" })],
      false,
    );
    expect(store.loop.value?.audio.sampleRate).toBe(48000);
    store.rateSetting.value = 96000;
    await until(() => store.loop.value?.audio.sampleRate === 96000);
    expect(store.loopBpm.value).toBe(100);
    store.rateSetting.value = 44100;
    await until(() => store.loop.value?.audio.sampleRate === 44100);
  });
});
