/**
 * Capture and the browser-only audio in Chromium, against the built page: the capture key and
 * what the screen shows while a take runs (the native side's pushes delivered through the
 * recording fake bridge), finished takes fetched from "capture.wav" once each and made the
 * current loop, and auditions through the page's own audio when there is no bridge.
 */
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { mkdir } from "node:fs/promises";
import { resolve } from "node:path";
import { makeAudioData, makeSilence, type AudioData } from "../engine/core/audioData.ts";
import { findLoopInCapture } from "../engine/analysis/findLoopInCapture.ts";
import { writeWav } from "../engine/export/wavWriter.ts";
import { readWav } from "../engine/intake/wavReader.ts";
import { syntheticLoop } from "../engine/testing/syntheticLoop.ts";
import { launchChromium } from "./chromium.ts";
import { deliverNative, installFakeBackend, sentOfType } from "./fakeBackend.ts";
import { servePage, type PageServer } from "./makerStub.ts";
import { libraryBuilt } from "./mainScreenPage.ts";
import { pageDist } from "./pageDist.ts";

const screenshotDir = resolve(import.meta.dirname, "../../build/test-output");
const RATE = 48000;

let browser: Browser;
let server: PageServer;
/** What "capture.wav" answers now: a take's WAV bytes, or null for no resource. */
let take: Uint8Array | null = null;

/** A two-bar groove whose bars differ, played three times after 0.4 s of silence. */
function threePlays(): AudioData {
  const bar = (seed: number, pattern: Record<string, number[]>) =>
    syntheticLoop({ bpm: 100, bars: 1, channels: 1, seed, pattern }).audio.getChannelData(0);
  const a = bar(1, { low: [0, 8, 10], mid: [4, 12], high: [0, 2, 4, 6, 8, 10, 12, 14] });
  const b = bar(2, { low: [0, 6], mid: [4, 10, 12, 14, 15], high: [0, 4, 8] });
  const lead = Math.round(0.4 * RATE);
  const out = new Float32Array(lead + 3 * (a.length + b.length));
  for (let play = 0; play < 3; play++) {
    const at = lead + play * (a.length + b.length);
    out.set(a, at);
    out.set(b, at + a.length);
  }
  return makeAudioData([out, out], RATE);
}

/** The take as the native side serves it: a 16-bit WAV, rounded without dither. */
const takeWav = (audio: AudioData) => writeWav(audio, 16, () => 0.5);

beforeAll(async () => {
  server = await servePage({
    root: pageDist,
    routes: {
      "capture.wav": () => (take ? { type: "audio/wav", body: take } : null),
    },
  });
  browser = await launchChromium();
  await mkdir(screenshotDir, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function open(bridge: boolean): Promise<{ page: Page; errors: string[] }> {
  const page = await browser.newPage({ viewport: { width: 1020, height: 810 } });
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  if (bridge) await installFakeBackend(page);
  await page.goto(`${server.url}plugin.html?tour=0`);
  await page.waitForSelector('.tamberlo-shell[data-source-id="-1"]', { timeout: 30_000 });
  return { page, errors };
}

const captureRequests = () => server.requests.filter((url) => url.startsWith("/capture.wav"));
const loopTitle = (page: Page) => page.locator(".loop-display__title").innerText();
const loopSub = (page: Page) => page.locator(".loop-display__sub").innerText();
const statusText = (page: Page) => page.getByRole("status").innerText();
const shell = (page: Page) => page.locator(".tamberlo-shell");

describe("while a take runs", () => {
  test("the key, the loop display and the level strip follow the native state", async () => {
    const { page, errors } = await open(true);
    const key = page.getByRole("button", { name: "Capture" });
    await expect(key.getAttribute("title")).resolves.toBe(
      "Record whatever's playing through the plugin",
    );
    await key.click();
    expect(await sentOfType(page, "startCapture")).toEqual([{ type: "startCapture" }]);
    // Nothing changes until the native side says a take runs.
    await expect(loopTitle(page)).resolves.not.toBe("Listening to your track");
    expect(await page.locator(".capture-banner").count()).toBe(0);

    const peaks = Array.from({ length: 96 }, (_, i) =>
      i % 8 === 0 ? 0.9 : 0.15 + 0.1 * Math.sin(i),
    );
    await deliverNative(page, "zkFromNative", { capturing: true, seconds: 0.04, peaks: [] });
    const stop = page.getByRole("button", { name: "Stop 0.0s" });
    await expect(stop.getAttribute("title")).resolves.toBe(
      "Stop — Tamberlo finds the loop inside what it heard",
    );
    await deliverNative(page, "zkFromNative", { capturing: true, seconds: 9.66, peaks });
    await page.getByRole("button", { name: "Stop 9.7s" }).waitFor();
    await expect(loopTitle(page)).resolves.toBe("Listening to your track");
    await expect(loopSub(page)).resolves.toBe(
      "Capturing · 9.7s — stop once the loop has played".toUpperCase(),
    );
    const banner = page.locator(".capture-banner");
    await banner.waitFor();
    // The dot sits after the newest bar: 96 columns of 5 units, plus 3, of 600.
    const dotLeft = await page
      .locator(".capture-banner__dot")
      .evaluate((dot) => (dot as HTMLElement).style.left);
    expect(parseFloat(dotLeft)).toBeCloseTo(((96 * 5 + 3) / 600) * 100, 6);
    // The shell's own status is not shown while capturing.
    expect(await statusText(page)).not.toMatch(/loading|starter/i);
    await page.waitForTimeout(150);
    await page
      .locator(".main-screen__body")
      .screenshot({ path: resolve(screenshotDir, "capture-banner.png") });

    await page.getByRole("button", { name: "Stop 9.7s" }).click();
    expect(await sentOfType(page, "stopCapture")).toEqual([{ type: "stopCapture" }]);
    await deliverNative(page, "zkFromNative", { capturing: false, seconds: 9.7 });
    await page.getByRole("button", { name: "Capture" }).waitFor();
    expect(await page.locator(".capture-banner").count()).toBe(0);
    await expect(loopTitle(page)).resolves.not.toBe("Listening to your track");
    expect(errors).toEqual([]);
    await page.close();
  });
});

describe("finished takes", () => {
  test("each take is fetched once and becomes the loop at the host's tempo", async () => {
    const audio = threePlays();
    take = takeWav(audio);
    // What the engine finds in the take as served (the page decodes the same 16-bit samples).
    const found = findLoopInCapture(readWav(take)!, 100)!;
    expect(found).not.toBeNull();
    const { page, errors } = await open(true);
    const before = captureRequests().length;

    await deliverNative(page, "zkFromNative", { capturing: false, hostBpm: 100, captureId: 1 });
    await page.waitForSelector('.tamberlo-shell[data-source-id="1"]', { timeout: 30_000 });
    await expect(shell(page).getAttribute("data-source-bpm")).resolves.toBe("100");
    const name = `DAW capture 1 · auto-loop ${found.bars} bars`;
    await expect.poll(() => loopTitle(page)).toBe(name);
    await expect.poll(() => loopSub(page)).toBe(`DAW capture · ${found.bars} bars`.toUpperCase());
    expect(captureRequests().slice(before)).toEqual(["/capture.wav?id=1"]);

    // The same id again, with another host tempo: nothing is fetched, nothing changes.
    await deliverNative(page, "zkFromNative", { hostBpm: 140, captureId: 1 });
    await deliverNative(page, "zkFromNative", { hostBpm: 140, captureId: 1, capturing: false });
    await page.waitForTimeout(500);
    expect(captureRequests().slice(before)).toEqual(["/capture.wav?id=1"]);
    await expect(shell(page).getAttribute("data-source-bpm")).resolves.toBe("100");
    await expect(loopTitle(page)).resolves.toBe(name);
    expect(errors).toEqual([]);
    await page.close();
  });

  test("no host tempo and no estimate: the whole take at 120 BPM", async () => {
    take = takeWav(makeSilence(2, RATE * 3, RATE));
    const { page, errors } = await open(true);
    await deliverNative(page, "zkFromNative", { hostBpm: 0, captureId: 2 });
    await page.waitForSelector('.tamberlo-shell[data-source-id="2"]', { timeout: 30_000 });
    await expect(shell(page).getAttribute("data-source-bpm")).resolves.toBe("120");
    await expect.poll(() => loopTitle(page)).toBe("DAW capture 2");
    await expect.poll(() => page.locator(".loop-display__bpm").innerText()).toBe("120.0 BPM");
    expect(errors).toEqual([]);
    await page.close();
  });

  test("a take that cannot be read keeps the loop and says so", async () => {
    const { page, errors } = await open(true);
    for (const [id, bytes] of [
      [3, null],
      [4, new TextEncoder().encode("this is not a wave file")],
    ] as const) {
      take = bytes;
      await deliverNative(page, "zkFromNative", { hostBpm: 100, captureId: id });
      await expect.poll(() => statusText(page)).toBe("couldn't read that capture");
      await expect(shell(page).getAttribute("data-source-id")).resolves.toBe("-1");
      // While a take runs the message is held back.
      await deliverNative(page, "zkFromNative", { capturing: true, seconds: 1 });
      await expect.poll(() => statusText(page)).not.toBe("couldn't read that capture");
      await deliverNative(page, "zkFromNative", { capturing: false });
    }
    expect(errors).toEqual([]);
    await page.close();
  });
});

/** Records every audio context made and every buffer source started, stopped and ended. */
function recordPageAudio() {
  interface Started {
    loop: boolean;
    loopEnd: number;
    offset: number;
    duration: number;
    stopped: boolean;
    ended: boolean;
  }
  const w = window as unknown as { __audio: { contexts: number; sources: Started[] } };
  w.__audio = { contexts: 0, sources: [] };
  const Base = window.AudioContext;
  window.AudioContext = class extends Base {
    constructor(options?: AudioContextOptions) {
      super(options);
      w.__audio.contexts++;
    }
  };
  const proto = AudioBufferSourceNode.prototype;
  const start = proto.start;
  const stop = proto.stop;
  const records = new WeakMap<AudioBufferSourceNode, Started>();
  proto.start = function (when?: number, offset?: number, duration?: number) {
    const record: Started = {
      loop: this.loop,
      loopEnd: this.loopEnd,
      offset: offset ?? 0,
      duration: this.buffer?.duration ?? 0,
      stopped: false,
      ended: false,
    };
    records.set(this, record);
    w.__audio.sources.push(record);
    this.addEventListener("ended", () => {
      record.ended = true;
    });
    return start.call(this, when, offset, duration);
  };
  proto.stop = function (when?: number) {
    const record = records.get(this);
    if (record) record.stopped = true;
    return stop.call(this, when);
  };
}

describe("without the native bridge", () => {
  test("auditions play, switch and stop through one audio context; shots end by themselves", async () => {
    const page = await browser.newPage({ viewport: { width: 1020, height: 810 } });
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.addInitScript(recordPageAudio);
    await page.goto(`${server.url}plugin.html?tour=0`);
    await libraryBuilt(page);
    await page.getByRole("button", { name: "Play the phrase" }).waitFor();
    const audio = () =>
      page.evaluate(
        () =>
          (
            window as unknown as {
              __audio: {
                contexts: number;
                sources: {
                  loop: boolean;
                  loopEnd: number;
                  offset: number;
                  duration: number;
                  stopped: boolean;
                  ended: boolean;
                }[];
              };
            }
          ).__audio,
      );
    const phraseSources = async () => (await audio()).sources.filter((source) => source.loop);

    await page.keyboard.press("Space");
    await page.getByRole("button", { name: "Stop" }).waitFor();
    const [first] = await phraseSources();
    expect(first).toMatchObject({ loop: true, offset: 0, stopped: false });
    // The phrase is two bars of the 97 BPM starter, looped whole.
    expect(first.loopEnd).toBeCloseTo(480 / 97, 2);

    // Switching fills while playing keeps the position: the old source stops, a new one starts there.
    await page.waitForTimeout(700);
    await page.locator('.fp-pad[data-ready="true"][aria-pressed="false"]').first().click();
    await expect.poll(async () => (await phraseSources()).length).toBe(2);
    const [old, switched] = await phraseSources();
    expect(old.stopped).toBe(true);
    expect(switched.offset).toBeGreaterThan(0.5);
    expect(switched.stopped).toBe(false);

    await page.keyboard.press("Space");
    await page.getByRole("button", { name: "Play the phrase" }).waitFor();
    expect((await phraseSources()).every((source) => source.stopped)).toBe(true);

    // A fill alone plays once from the fill's start and clears its mark when it ends.
    await page.locator('.fp-pad[data-ready="true"]').nth(2).dblclick();
    const alone = page.locator('.fp-pad[data-alone="true"]');
    await expect.poll(() => alone.count()).toBe(1);
    await expect.poll(() => alone.count(), { timeout: 15_000 }).toBe(0);
    const shots = (await audio()).sources.filter((source) => !source.loop);
    expect(shots).toHaveLength(1);
    expect(shots[0]).toMatchObject({ ended: true, stopped: false });
    expect(shots[0].offset).toBeGreaterThan(0);
    expect((await audio()).contexts).toBe(1);
    expect(errors).toEqual([]);
    await page.close();
  });
});
