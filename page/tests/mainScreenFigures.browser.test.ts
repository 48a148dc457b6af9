/**
 * Figures of the main screen, measured in Chromium and printed, never asserted on time: page
 * start to the first "previewBuffer", the first playable phrase to the whole library built with
 * the main-thread tasks over 50 ms in between, main-thread time per animation frame while a
 * phrase plays, and the size of the page's script and style sheet gzipped.
 */
import { expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { installFakeBackend } from "./fakeBackend.ts";
import { libraryBuilt, playKey } from "./mainScreenPage.ts";
import { pageDist } from "./pageDist.ts";
import { servePageToBrowser } from "./browserPrelude.ts";

interface Timeline {
  firstBufferMs: number | null;
  builtMs: number | null;
  longTasks: { startMs: number; durationMs: number }[];
}

declare global {
  interface Window {
    __timeline?: Timeline;
  }
}

let browser: Browser;
let baseUrl: string;

servePageToBrowser((env) => {
  ({ browser, baseUrl } = env);
});

test("figures", async () => {
  const page = await browser.newPage({ viewport: { width: 1020, height: 810 } });
  await installFakeBackend(page);
  // Runs after the fake bridge: stamps the first phrase sent, the end of the library build (the
  // status line leaving "Building…") and every long task.
  await page.addInitScript(() => {
    const timeline: Timeline = { firstBufferMs: null, builtMs: null, longTasks: [] };
    window.__timeline = timeline;
    const backend = (
      window as unknown as { __JUCE__: { backend: { emitEvent(i: string, r: unknown): void } } }
    ).__JUCE__.backend;
    const emit = backend.emitEvent.bind(backend);
    backend.emitEvent = (id, record) => {
      if (
        timeline.firstBufferMs === null &&
        (record as { type?: string })?.type === "previewBuffer"
      )
        timeline.firstBufferMs = performance.now();
      emit(id, record);
    };
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries())
        timeline.longTasks.push({ startMs: entry.startTime, durationMs: entry.duration });
    }).observe({ type: "longtask", buffered: true });
    let sawBuilding = false;
    new MutationObserver(() => {
      const text = document.querySelector('[role="status"]')?.textContent ?? "";
      if (text.includes("Building")) sawBuilding = true;
      else if (sawBuilding && timeline.builtMs === null) timeline.builtMs = performance.now();
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  await page.goto(`${baseUrl}plugin.html?tour=0`);
  await libraryBuilt(page);
  const timeline = (await page.evaluate(() => window.__timeline))!;
  const first = timeline.firstBufferMs ?? NaN;
  const built = timeline.builtMs ?? NaN;
  // The task that sends the first phrase began before it; the build's own tasks start after.
  const startTasks = timeline.longTasks.filter((t) => t.startMs < first);
  const buildTasks = timeline.longTasks.filter((t) => t.startMs >= first && t.startMs < built);

  // Main-thread time per animation frame, idle and while the phrase plays: the page's task time
  // over 3 s divided by the frames a counting rAF loop saw.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const taskSec = async () =>
    (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration")!
      .value;
  await page.evaluate(() => {
    const counter = window as unknown as { frames: number };
    counter.frames = 0;
    const count = () => {
      counter.frames++;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  });
  const framesNow = () => page.evaluate(() => (window as unknown as { frames: number }).frames);
  const perFrame = async () => {
    const [task0, frames0] = [await taskSec(), await framesNow()];
    await page.waitForTimeout(3000);
    const [task1, frames1] = [await taskSec(), await framesNow()];
    return {
      ms: ((task1 - task0) * 1000) / Math.max(1, frames1 - frames0),
      frames: frames1 - frames0,
    };
  };
  const idle = await perFrame();
  await playKey(page).click();
  await page.waitForTimeout(300);
  const playing = await perFrame();

  const files = readdirSync(pageDist);
  const gzipped = (ext: string) =>
    files
      .filter((name) => name.endsWith(ext))
      .reduce((sum, name) => sum + gzipSync(readFileSync(join(pageDist, name))).length, 0);

  const figures = {
    pageStartToFirstPreviewBufferMs: Math.round(first),
    firstPhraseToLibraryBuiltMs: Math.round(built - first),
    longTasksBeforeFirstPhrase: startTasks.map((t) => Math.round(t.durationMs)),
    longTasksDuringBuild: buildTasks.map((t) => Math.round(t.durationMs)),
    mainThreadMsPerFrameIdle: Number(idle.ms.toFixed(2)),
    mainThreadMsPerFrameWhilePlaying: Number(playing.ms.toFixed(2)),
    framesCounted: playing.frames,
    jsGzipKiB: Number((gzipped(".js") / 1024).toFixed(1)),
    cssGzipKiB: Number((gzipped(".css") / 1024).toFixed(1)),
  };
  console.log("main screen figures:", JSON.stringify(figures, null, 2));
  expect(Number.isFinite(first) && Number.isFinite(built)).toBe(true);
  await page.close();
});
