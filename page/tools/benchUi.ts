/**
 * The interface's own speed, measured and printed (never judged): the built page in Debian's
 * Chromium with the recording fake bridge, and the standalone app under Xvfb with its log of page
 * requests. Each moment is given as the median and the spread (lowest–highest) over the runs:
 *
 * - page start → the first "previewBuffer" sent (each run a fresh browser context);
 * - the first phrase → the whole library built;
 * - a pad click → its phrase sent ("previewBuffer");
 * - a settings change (the Scope switch) → its "exportState";
 * - main-thread time per animation frame while the phrase plays (meters on) and while idle;
 * - the standalone app launched → its first "previewBuffer" (a fresh home folder each launch, the
 *   product's fonts only), with the editor's own clock for the page's first request and phrase.
 *
 * Then the first phrase's breakdown, from the page's navigation, paint and resource timing and
 * the "tamberlo:" marks the page sets on the first pass through each stage.
 *
 * Usage (after `vite build`): tsx tools/benchUi.ts [--runs N] [--quick] [--no-standalone]
 *   [--app <standalone binary>] [--fonts <font folder>]
 * `--quick` (the test command's report): 3 page runs, one pad click and one setting per run,
 * 1 s per frame figure, no standalone. The standalone part runs when its binary exists (by
 * default build/native/Tamberlo_artefacts/Release/Standalone/Tamberlo).
 */
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import { spawn } from "node:child_process";
import type { Browser, Page } from "playwright-core";
import { launchChromium } from "../tests/chromium.ts";
import { installFakeBackend } from "../tests/fakeBackend.ts";
import { pageDist } from "../tests/pageDist.ts";
import { serveFolder } from "../tests/staticServer.ts";
import { median, spread, type Summary } from "./benchFigures.ts";

const repo = resolve(import.meta.dirname, "../..");

interface Options {
  runs: number;
  clicks: number;
  frameSeconds: number;
  standalone: boolean;
  app: string;
  fonts: string;
}

function readOptions(argv: readonly string[]): Options {
  const quick = argv.includes("--quick");
  const value = (name: string) => {
    const at = argv.indexOf(name);
    return at >= 0 ? argv[at + 1] : undefined;
  };
  const runs = Number(value("--runs") ?? (quick ? 3 : 7));
  return {
    runs: Number.isInteger(runs) && runs > 0 && runs <= 50 ? runs : 7,
    clicks: quick ? 1 : 3,
    frameSeconds: quick ? 1 : 2,
    standalone: !quick && !argv.includes("--no-standalone"),
    app:
      value("--app") ??
      resolve(repo, "build/native/Tamberlo_artefacts/Release/Standalone/Tamberlo"),
    fonts: value("--fonts") ?? resolve(repo, "build/resources/fonts"),
  };
}

/** What the init script below keeps in the page. */
interface Timeline {
  /** Each message sent: its type and when (performance.now()). */
  sent: { type: string; at: number }[];
  /** When the status line left "Building…" after showing it. */
  builtAt: number | null;
  /** The last pointer press's time stamp. */
  pressedAt: number | null;
  /** Animation frames the page itself has requested so far. */
  pageFrames: number;
}

declare global {
  interface Window {
    __benchTimeline?: Timeline;
  }
}

/** Runs after the fake bridge: stamps every send, the end of the library build and each press. */
async function installTimeline(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const timeline: Timeline = { sent: [], builtAt: null, pressedAt: null, pageFrames: 0 };
    window.__benchTimeline = timeline;
    // The page's own frame requests are counted; the benchmark's frame counter uses the original.
    const request = window.requestAnimationFrame.bind(window);
    (window as unknown as { __benchFrame: typeof request }).__benchFrame = request;
    window.requestAnimationFrame = (callback) => {
      timeline.pageFrames++;
      return request(callback);
    };
    const backend = (
      window as unknown as { __JUCE__: { backend: { emitEvent(i: string, r: unknown): void } } }
    ).__JUCE__.backend;
    const emit = backend.emitEvent.bind(backend);
    const deliver = (
      backend as unknown as { __deliver(i: string, r: unknown): void }
    ).__deliver.bind(backend);
    backend.emitEvent = (id, record) => {
      emit(id, record);
      const type = (record as { type?: unknown } | null)?.type;
      if (id === "zkToNative") timeline.sent.push({ type: String(type), at: performance.now() });
      // As the native side: "ready" is answered at once, with no session to restore (the first
      // starter's hand-over waits for this answer).
      if (id === "zkToNative" && type === "ready")
        setTimeout(() => deliver("zkRestore", { restore: false }), 0);
    };
    addEventListener("pointerdown", (event) => (timeline.pressedAt = event.timeStamp), true);
    let sawBuilding = false;
    new MutationObserver(() => {
      const text = document.querySelector('[role="status"]')?.textContent ?? "";
      if (text.includes("Building")) sawBuilding = true;
      else if (sawBuilding && timeline.builtAt === null) timeline.builtAt = performance.now();
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
}

const timelineOf = async (page: Page) => (await page.evaluate(() => window.__benchTimeline))!;

/** Waits (bounded) until `check` holds in the page. */
async function until(page: Page, check: string, timeoutMs = 30_000): Promise<void> {
  await page.waitForFunction(check, undefined, { timeout: timeoutMs, polling: 20 });
}

/** The first phrase's stages, in ms from the navigation's start. */
async function firstPhraseStages(page: Page): Promise<Record<string, number>> {
  return page.evaluate(() => {
    const at: Record<string, number> = {};
    const nav = performance.getEntriesByType("navigation")[0] as PerformanceNavigationTiming;
    at.htmlReceived = nav.responseEnd;
    at.domInteractive = nav.domInteractive;
    for (const entry of performance.getEntriesByType("resource") as PerformanceResourceTiming[]) {
      const name = new URL(entry.name).pathname;
      if (name.endsWith(".js") && at.scriptReceived === undefined)
        at.scriptReceived = entry.responseEnd;
      if (name.endsWith(".wav") && at.starterFetchStart === undefined) {
        at.starterFetchStart = entry.startTime;
        at.starterFetchEnd = entry.responseEnd;
      }
    }
    for (const entry of performance.getEntriesByType("paint"))
      if (entry.name === "first-contentful-paint") at.firstPaint = entry.startTime;
    for (const entry of performance.getEntriesByType("mark"))
      if (entry.name.startsWith("tamberlo:")) at[entry.name.slice(9)] ??= entry.startTime;
    return at;
  });
}

/** The breakdown's rows: a name and the two stamps it runs between. */
const BREAKDOWN: readonly [string, string, string][] = [
  ["page load (HTML and script received)", "start", "scriptReceived"],
  ["script evaluation (to the start-up code)", "scriptReceived", "script-run"],
  ["first contentful paint (from the start)", "start", "firstPaint"],
  ["starter fetch", "starterFetchStart", "starterFetchEnd"],
  ["decode", "decode-start", "decode-end"],
  ["tempo", "tempo-start", "tempo-end"],
  ["bar analysis", "analysis-start", "analysis-end"],
  ["first render (the selected fill planned)", "render-start", "render-end"],
  ["first phrase (last pass mixed, passes joined)", "phrase-start", "phrase-end"],
  ["encode (WAV, base64)", "encode-start", "encode-end"],
  ["bridge transfer (send call)", "encode-end", "sent"],
];

interface PageRun {
  firstBufferMs: number;
  builtAfterFirstMs: number;
  padToSentMs: number[];
  settingToExportMs: number[];
  frameIdle: { ms: number; pageFps: number };
  framePlaying: { ms: number; pageFps: number };
  stages: Record<string, number>;
}

/**
 * Main-thread task time per animation frame over `seconds`, counted by a frame loop of its own
 * (whose own cost, and the measuring's, is in the figure: a few tenths of a ms), and the frames
 * the page itself requested per second.
 */
async function perFrame(page: Page, seconds: number): Promise<{ ms: number; pageFps: number }> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const taskSec = async () =>
    (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration")!
      .value;
  await page.evaluate(() => {
    const counter = window as unknown as {
      benchFrames?: number;
      __benchFrame: typeof requestAnimationFrame;
    };
    if (counter.benchFrames !== undefined) return;
    counter.benchFrames = 0;
    const count = () => {
      counter.benchFrames!++;
      counter.__benchFrame(count);
    };
    counter.__benchFrame(count);
  });
  const frames = () =>
    page.evaluate(() => [
      (window as unknown as { benchFrames: number }).benchFrames,
      window.__benchTimeline!.pageFrames,
    ]);
  const [task0, [frames0, own0]] = [await taskSec(), await frames()];
  await page.waitForTimeout(seconds * 1000);
  const [task1, [frames1, own1]] = [await taskSec(), await frames()];
  await cdp.detach();
  return {
    ms: ((task1 - task0) * 1000) / Math.max(1, frames1 - frames0),
    pageFps: (own1 - own0) / seconds,
  };
}

/** Presses `click` and answers the time from the press to the first `type` sent after it. */
async function pressToSent(page: Page, type: string, click: () => Promise<void>): Promise<number> {
  const before = (await timelineOf(page)).sent.length;
  await click();
  await until(
    page,
    `(window.__benchTimeline.sent.slice(${before}).some((s) => s.type === ${JSON.stringify(type)}))`,
    10_000,
  );
  const timeline = await timelineOf(page);
  const sent = timeline.sent.slice(before).find((s) => s.type === type)!;
  return sent.at - (timeline.pressedAt ?? NaN);
}

async function pageRun(browser: Browser, url: string, options: Options): Promise<PageRun> {
  const context = await browser.newContext({ viewport: { width: 1020, height: 810 } });
  // tsx keeps function names with a helper the page lacks: functions handed to the page call it.
  await context.addInitScript({ content: "globalThis.__name = (f) => f;" });
  const page = await context.newPage();
  await installFakeBackend(page);
  await installTimeline(page);
  await page.goto(`${url}plugin.html?tour=0`);
  await until(page, "window.__benchTimeline.builtAt !== null");
  await until(page, `document.querySelectorAll('.fp-pad[data-ready="false"]').length === 0`);
  const start = await timelineOf(page);
  const firstBuffer = start.sent.find((s) => s.type === "previewBuffer")?.at ?? NaN;
  const stages = await firstPhraseStages(page);
  stages.start = 0;
  stages.sent = firstBuffer;

  // Pads far apart in the grid, each pressed once, half a second apart (never a double click).
  const padToSentMs: number[] = [];
  const pads = page.locator('.fp-pad[aria-pressed="false"][data-ready="true"]');
  const padCount = await pads.count();
  for (let i = 0; i < options.clicks; i++) {
    const pad = pads.nth((5 + i * 7) % padCount);
    padToSentMs.push(await pressToSent(page, "previewBuffer", () => pad.click()));
    await page.waitForTimeout(500);
  }
  const settingToExportMs: number[] = [];
  for (let i = 0; i < options.clicks; i++) {
    const scope = page
      .getByRole("group", { name: "Scope" })
      .getByRole("button", { name: i % 2 === 0 ? "Fill only" : "Phrase" });
    settingToExportMs.push(await pressToSent(page, "exportState", () => scope.click()));
    await page.waitForTimeout(500);
  }

  // Idle: the meters have fallen since the last sound (the settings presses played none).
  await page.waitForTimeout(1500);
  const frameIdle = await perFrame(page, options.frameSeconds);
  await page.getByRole("button", { name: "Play the phrase" }).click();
  await page.waitForTimeout(300);
  const framePlaying = await perFrame(page, options.frameSeconds);
  await context.close();
  return {
    firstBufferMs: firstBuffer,
    builtAfterFirstMs: (start.builtAt ?? NaN) - firstBuffer,
    padToSentMs,
    settingToExportMs,
    frameIdle,
    framePlaying,
    stages,
  };
}

interface StandaloneRun {
  launchToFirstMs: number;
  editorToReadyMs: number;
  editorToFirstMs: number;
}

/** Launches the app `runs` times through the shell helper; one parsed line per launch. */
function standaloneRuns(options: Options): Promise<StandaloneRun[]> {
  const script = resolve(repo, "page/tools/benchStandalone.sh");
  return new Promise((done, failed) => {
    const child = spawn("bash", [script, options.app, options.fonts, String(options.runs)], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    let out = "";
    child.stdout.on("data", (chunk: Buffer) => (out += chunk.toString()));
    child.on("error", failed);
    child.on("close", (code) => {
      if (code !== 0) return failed(new Error(`benchStandalone.sh ended with ${code}`));
      const runs: StandaloneRun[] = [];
      for (const line of out.split("\n")) {
        const fields = Object.fromEntries(
          [...line.matchAll(/(\w+)=(-?[\d.]+)/g)].map((m) => [m[1], Number(m[2])]),
        );
        if (line.startsWith("launch "))
          runs.push({
            launchToFirstMs: fields.first,
            editorToReadyMs: fields.ready,
            editorToFirstMs: fields.buffer,
          });
      }
      done(runs);
    });
  });
}

function row(label: string, values: readonly number[], goal: string): string {
  const s: Summary = spread(values);
  const figure = Number.isFinite(s.median)
    ? `${s.median.toFixed(1)} ms (${s.low.toFixed(1)}–${s.high.toFixed(1)}, n=${values.length})`
    : "n/a";
  return `${label.padEnd(52)} ${figure.padEnd(32)} goal ${goal}`;
}

async function main(): Promise<void> {
  const options = readOptions(process.argv.slice(2));
  if (!existsSync(resolve(pageDist, "plugin.html")))
    throw new Error(`no built page at ${pageDist}: run "npx vite build" first`);
  const served = await serveFolder(pageDist);
  const browser = await launchChromium();
  const runs: PageRun[] = [];
  try {
    for (let i = 0; i < options.runs; i++) runs.push(await pageRun(browser, served.url, options));
  } finally {
    await browser.close();
    served.server.close();
  }
  let standalone: StandaloneRun[] = [];
  if (options.standalone && existsSync(options.app)) standalone = await standaloneRuns(options);

  const lines = [
    `interface figures (${options.runs} page runs${standalone.length ? `, ${standalone.length} standalone launches` : ""}; load average ${(await loadAverage()).join(" ")})`,
  ];
  // Each moment: its label, its measurements and the goal it is read against.
  const moments: [string, number[], string][] = [
    ...(standalone.length
      ? ([
          [
            "standalone launched → first playable phrase",
            standalone.map((r) => r.launchToFirstMs),
            "≤ 1000 ms",
          ],
          [
            "  editor opened → page's first request (ready)",
            standalone.map((r) => r.editorToReadyMs),
            "",
          ],
          [
            "  editor opened → first previewBuffer handled",
            standalone.map((r) => r.editorToFirstMs),
            "",
          ],
        ] as [string, number[], string][])
      : []),
    ["page start → first previewBuffer (Chromium)", runs.map((r) => r.firstBufferMs), "≤ 500 ms"],
    ["first phrase → whole library built", runs.map((r) => r.builtAfterFirstMs), "≤ 300 ms"],
    ["pad click → its phrase sent", runs.flatMap((r) => r.padToSentMs), "≤ 20 ms"],
    ["settings change → exportState", runs.flatMap((r) => r.settingToExportMs), "≤ 30 ms"],
    ["main thread per frame, playing, meters on", runs.map((r) => r.framePlaying.ms), "≤ 3 ms"],
    ["main thread per frame, idle", runs.map((r) => r.frameIdle.ms), "≈ 0 ms"],
  ];
  lines.push(
    ...moments.map(([label, values, goal]) => row(label, values, goal)),
    `${"  frames the page requests per second, playing / idle".padEnd(52)} ` +
      `${median(runs.map((r) => r.framePlaying.pageFps)).toFixed(0)} / ` +
      `${median(runs.map((r) => r.frameIdle.pageFps)).toFixed(0)}`,
    "first phrase, stage by stage (ms; median and spread):",
  );
  for (const [label, from, to] of BREAKDOWN) {
    const values = runs.map((r) => r.stages[to] - r.stages[from]).filter((v) => Number.isFinite(v));
    lines.push(row(`  ${label}`, values, ""));
  }
  lines.push(
    "  stamps (ms from navigation start, median): " +
      Object.keys(runs[0].stages)
        .map((key) => [key, median(runs.map((r) => r.stages[key]))] as const)
        .filter(([, v]) => Number.isFinite(v))
        .sort((a, b) => a[1] - b[1])
        .map(([k, v]) => `${k} ${v.toFixed(0)}`)
        .join(", "),
  );
  console.log(lines.join("\n"));
}

async function loadAverage(): Promise<string[]> {
  const { loadavg } = await import("node:os");
  return loadavg().map((v) => v.toFixed(2));
}

main().catch((error: unknown) => {
  console.error("bench:ui:", error instanceof Error ? error.message : error);
  process.exit(1);
});
