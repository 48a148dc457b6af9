/**
 * The page shell in Chromium, against the built page: the host file's shim, the bridge client
 * ("ready", state pushes into window events, stretch results), start-up settings, themes, the
 * zoom, the key relay, the crash screen, the version badge and the first starter loop.
 */
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { mkdir, mkdtemp, readdir, rm, symlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pageDist } from "./pageDist.ts";
import { clearSent, deliverNative, installFakeBackend, sentOfType } from "./fakeBackend.ts";
import { base64ToBytes, bytesToBase64 } from "../engine/core/base64.ts";
import { makeAudioData } from "../engine/core/audioData.ts";
import { writeWav } from "../engine/export/wavWriter.ts";
import { readWav } from "../engine/intake/wavReader.ts";
import { servePageToBrowser } from "./browserPrelude.ts";

const screenshotDir = resolve(import.meta.dirname, "../../build/test-output");
const windowsAgent =
  "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Safari/537.36";

let browser: Browser;
let baseUrl: string;
/** The served folder: the built page plus "korvexdl/versions.json". */
let root: string;

async function setVersionList(list: Record<string, string>): Promise<void> {
  await writeFile(join(root, "korvexdl/versions.json"), JSON.stringify(list));
}

beforeAll(async () => {
  root = await mkdtemp(join(tmpdir(), "tamberlo-shell-"));
  for (const entry of await readdir(pageDist))
    await symlink(join(pageDist, entry), join(root, entry));
  await mkdir(join(root, "korvexdl"));
  await setVersionList({ tamberlo: "0.1.61" });
  await mkdir(screenshotDir, { recursive: true });
});
servePageToBrowser(
  (env) => {
    ({ browser, baseUrl } = env);
  },
  { root: () => root },
);

afterAll(async () => {
  if (root) await rm(root, { recursive: true, force: true });
});

interface Opened {
  readonly context: BrowserContext;
  readonly page: Page;
  readonly errors: string[];
  readonly consoleErrors: string[];
  /** Requests to any address but the test's own server (aborted). */
  readonly outside: string[];
}

interface OpenOptions {
  readonly bridge?: boolean;
  readonly query?: string;
  readonly viewport?: { width: number; height: number };
  readonly userAgent?: string;
  /** Runs in the page before its own scripts (after the fake bridge). */
  readonly initScript?: () => void;
  /** Installs Playwright's clock (time flows until the test moves it). */
  readonly clock?: boolean;
}

/** Opens the page in a fresh context (own storage); waits for the shell's brand. */
async function openShell(options: OpenOptions = {}): Promise<Opened> {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1020, height: 776 },
    userAgent: options.userAgent,
  });
  const outside: string[] = [];
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(baseUrl)) return route.continue();
    outside.push(url);
    return route.abort();
  });
  const page = await context.newPage();
  const errors: string[] = [];
  const consoleErrors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") consoleErrors.push(message.text());
  });
  if (options.bridge) await installFakeBackend(page);
  if (options.initScript) await page.addInitScript(options.initScript);
  if (options.clock) await page.clock.install();
  // A returning user: the product tour, which covers the page at a first start, stays closed
  // unless the test's query is about it.
  if (!options.query?.includes("tour=")) await page.addInitScript(markTourSeen);
  await page.goto(baseUrl + "plugin.html" + (options.query ?? ""));
  return { context, page, errors, consoleErrors, outside };
}

function markTourSeen() {
  localStorage.setItem("korvex.tamberlo.tour", "1");
}

function brand(page: Page) {
  return page.getByRole("button", { name: "Tamberlo home — back to the fills" });
}

/** Counts page-internal window events by name from the start of the page. */
function countWindowEvents() {
  const w = window as unknown as { __counts: Record<string, number>; __details: unknown[] };
  w.__counts = {};
  w.__details = [];
  for (const name of [
    "tamberlo-preview-started",
    "tamberlo-preview-ended",
    "tamberlo-stretch-result",
  ]) {
    window.addEventListener(name, (event) => {
      w.__counts[name] = (w.__counts[name] ?? 0) + 1;
      if (event instanceof CustomEvent) w.__details.push(event.detail);
    });
  }
}

/** Logs bridge registrations and sent types in order (wraps the fake bridge). */
function logBridgeOrder() {
  const w = window as unknown as {
    __JUCE__: {
      backend: {
        addEventListener: (...a: unknown[]) => unknown;
        emitEvent: (...a: unknown[]) => void;
      };
    };
    __bridgeLog: string[];
  };
  const backend = w.__JUCE__.backend;
  w.__bridgeLog = [];
  const listen = backend.addEventListener.bind(backend);
  const emit = backend.emitEvent.bind(backend);
  backend.addEventListener = (id, handler) => {
    w.__bridgeLog.push(`listen ${String(id)}`);
    return listen(id, handler);
  };
  backend.emitEvent = (id, record) => {
    w.__bridgeLog.push(`send ${(record as { type?: string }).type}`);
    emit(id, record);
  };
}

describe("in a plain browser", () => {
  test("the shim offers no preview or stretch, nothing is sent, and the shell works", async () => {
    const { context, page, errors, outside } = await openShell();
    await expect(brand(page).isVisible()).resolves.toBe(true);
    const shim = await page.evaluate(() => {
      const desktop = window.korvexDesktop!;
      desktop.downloadFile({ filename: "x.wav", base64: "" });
      return {
        preview: desktop.preview === undefined,
        stretch: desktop.stretch === undefined,
        version: desktop.version,
        platform: desktop.platform,
        bridge: "__JUCE__" in window,
      };
    });
    expect(shim).toEqual({
      preview: true,
      stretch: true,
      version: "plugin",
      platform: "juce",
      bridge: false,
    });
    // The first starter loads with the page's own decoder.
    await page.waitForSelector('.tamberlo-shell[data-source-id="-1"]');
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await context.close();
  });

  test("preview and stretch follow the bridge object on every read", async () => {
    const { context, page } = await openShell();
    await brand(page).waitFor();
    const seen = await page.evaluate(() => {
      const desktop = window.korvexDesktop!;
      const sent: unknown[] = [];
      const before = [desktop.preview, desktop.stretch];
      (window as unknown as { __JUCE__?: unknown }).__JUCE__ = {
        backend: { emitEvent: (id: string, record: unknown) => sent.push([id, record]) },
      };
      desktop.preview!.play({ offsetSec: 1.5 });
      const during = [typeof desktop.preview, typeof desktop.stretch];
      delete (window as unknown as { __JUCE__?: unknown }).__JUCE__;
      return { before, during, after: [desktop.preview, desktop.stretch], sent };
    });
    expect(seen).toEqual({
      before: [undefined, undefined],
      during: ["object", "function"],
      after: [undefined, undefined],
      sent: [["zkToNative", { offsetSec: 1.5, type: "previewPlay" }]],
    });
    await context.close();
  });
});

describe("with the native bridge", () => {
  test("listeners are registered before one ready, sent once", async () => {
    const { context, page } = await openShell({ bridge: true, initScript: logBridgeOrder });
    await brand(page).waitFor();
    await page.waitForFunction(() =>
      (window as unknown as { __bridgeLog: string[] }).__bridgeLog.includes("send ready"),
    );
    await page.waitForTimeout(300);
    const log = await page.evaluate(
      () => (window as unknown as { __bridgeLog: string[] }).__bridgeLog,
    );
    const ready = log.indexOf("send ready");
    expect(log.filter((entry) => entry === "send ready")).toHaveLength(1);
    expect(log.indexOf("listen zkFromNative")).toBeGreaterThanOrEqual(0);
    expect(log.indexOf("listen zkFromNative")).toBeLessThan(ready);
    expect(log.indexOf("listen zkStretchResult")).toBeLessThan(ready);
    expect(log.indexOf("listen zkStretchResult")).toBeGreaterThanOrEqual(0);
    await context.close();
  });

  test("every shim member sends its type with the caller's record", async () => {
    const { context, page } = await openShell({ bridge: true });
    await brand(page).waitFor();
    await clearSent(page);
    // Only what the calls below send: the page's own start-up may send between two evaluations.
    const sent = await page.evaluate(() => {
      const before = (window.__fakeBackendSent ?? []).length;
      const d = window.korvexDesktop!;
      d.preview!.buffer({ base64: "QUJD", loopEndSec: 4 });
      d.preview!.play({ offsetSec: 0.5 });
      d.preview!.arm({ offsetSec: 1 });
      d.preview!.duck({ on: true });
      d.preview!.gain({ gain: 0.5 });
      d.preview!.shot({ base64: "QUJD", fromSec: 2 });
      // A stray record is ignored: stop sends its type alone.
      const stop: (record?: unknown) => void = d.preview!.stop;
      stop({ stray: 1 });
      d.stretch!({ reqId: "r1", base64: "QUJD", ratio: 1.1 });
      d.downloadFile({ filename: "fill.wav", base64: "QUJD" });
      d.startDragMidi({ filename: "fill.mid", base64: "QUJD" });
      d.saveMidi({ filename: "fill.mid", base64: "QUJD" });
      d.startDragSample();
      d.onDragFailed();
      return (window.__fakeBackendSent ?? []).slice(before).map((m) => [m.id, m.record]);
    });
    expect(sent).toEqual([
      ["zkToNative", { base64: "QUJD", loopEndSec: 4, type: "previewBuffer" }],
      ["zkToNative", { offsetSec: 0.5, type: "previewPlay" }],
      ["zkToNative", { offsetSec: 1, type: "previewArm" }],
      ["zkToNative", { on: true, type: "previewDuck" }],
      ["zkToNative", { gain: 0.5, type: "previewGain" }],
      ["zkToNative", { base64: "QUJD", fromSec: 2, type: "previewShot" }],
      ["zkToNative", { type: "previewStop" }],
      ["zkToNative", { reqId: "r1", base64: "QUJD", ratio: 1.1, type: "stretchAudio" }],
      ["zkToNative", { filename: "fill.wav", base64: "QUJD", type: "downloadExport" }],
      ["zkToNative", { filename: "fill.mid", base64: "QUJD", type: "dragExport" }],
      ["zkToNative", { filename: "fill.mid", base64: "QUJD", type: "saveExport" }],
    ]);
    await context.close();
  });

  test("state pushes become preview-ended and preview-started window events", async () => {
    const { context, page } = await openShell({ bridge: true, initScript: countWindowEvents });
    await brand(page).waitFor();
    const counts = async () =>
      page.evaluate(() => ({ ...(window as unknown as { __counts: object }).__counts }));
    await deliverNative(page, "zkFromNative", { previewEnded: 5 });
    expect(await counts()).toEqual({});
    await deliverNative(page, "zkFromNative", { previewEnded: 6 });
    expect(await counts()).toEqual({ "tamberlo-preview-ended": 1 });
    await deliverNative(page, "zkFromNative", { previewEnded: 6 });
    await deliverNative(page, "zkFromNative", { previewArmed: true, previewPlaying: false });
    await deliverNative(page, "zkFromNative", { previewArmed: false, previewPlaying: false });
    expect(await counts()).toEqual({ "tamberlo-preview-ended": 1 });
    await deliverNative(page, "zkFromNative", { previewArmed: true, previewPlaying: false });
    await deliverNative(page, "zkFromNative", { previewArmed: false, previewPlaying: true });
    await deliverNative(page, "zkFromNative", { previewArmed: false, previewPlaying: true });
    expect(await counts()).toEqual({
      "tamberlo-preview-ended": 1,
      "tamberlo-preview-started": 1,
    });
    await context.close();
  });

  test("a stretch result is re-raised with the whole native record", async () => {
    const { context, page } = await openShell({ bridge: true, initScript: countWindowEvents });
    await brand(page).waitFor();
    const record = { reqId: "abc123", base64: "UklGRg==" };
    await deliverNative(page, "zkStretchResult", record);
    const details = await page.evaluate(
      () => (window as unknown as { __details: unknown[] }).__details,
    );
    expect(details).toEqual([record]);
    await context.close();
  });

  test("the first starter is the 97 BPM loop, handed over as id −1", async () => {
    const { context, page, errors } = await openShell({ bridge: true });
    const shell = page.locator(".tamberlo-shell");
    await page.waitForSelector('.tamberlo-shell[data-source-id="-1"]', { timeout: 30_000 });
    await expect(shell.getAttribute("data-source-bpm")).resolves.toBe("97");
    expect(errors).toEqual([]);
    await context.close();
  });

  /** The status line while the native stretch is asked for the first starter at double tempo. */
  const stretchingNatively = "Stretching to 194.0 BPM…";
  /** Either stretch's status line at that tempo (natively, or in the page after the wait). */
  const stretchingAny = /^Stretching to 194\.0 BPM/;

  /** Loads the first starter, asks for double tempo and answers the stretch request sent. */
  async function askForDoubleTempo(page: Page): Promise<Record<string, unknown>> {
    await page.waitForSelector('.tamberlo-shell[data-source-id="-1"]', { timeout: 30_000 });
    await clearSent(page);
    await page.getByTitle("Play at double tempo").click();
    await page.waitForFunction(
      () =>
        (window.__fakeBackendSent ?? []).some(
          (m) => (m.record as { type?: string })?.type === "stretchAudio",
        ),
      undefined,
      { timeout: 10_000 },
    );
    const [request] = await sentOfType(page, "stretchAudio");
    await page.getByText(stretchingNatively).waitFor();
    return request;
  }

  test("a native stretch answer becomes the working audio", async () => {
    const { context, page, errors } = await openShell({ bridge: true });
    const request = await askForDoubleTempo(page);
    expect(request.ratio).toBe(2);
    expect(request.reqId).toMatch(/^[0-9a-z]+$/);
    const sentLoop = readWav(base64ToBytes(request.base64 as string)!)!;
    expect(sentLoop.sampleRate).toBe(48000);
    expect(sentLoop.duration).toBeCloseTo((2 * 240) / 97, 2);
    // The native stretcher's answer: every other frame, as 32-bit float.
    const halves = Array.from({ length: sentLoop.numberOfChannels }, (_, c) =>
      sentLoop.getChannelData(c).filter((_, i) => i % 2 === 0),
    );
    const answer = bytesToBase64(writeWav(makeAudioData(halves, 48000), 32));
    await deliverNative(page, "zkStretchResult", { reqId: "another-request", base64: answer });
    await page.waitForTimeout(300);
    await expect(page.getByText(stretchingAny).count()).resolves.toBe(1);
    await deliverNative(page, "zkStretchResult", { reqId: request.reqId, base64: answer });
    await page.getByText(stretchingAny).waitFor({ state: "detached" });
    expect(errors).toEqual([]);
    await context.close();
  });

  test("without a native answer the page stretches by itself after a wait scaled to the loop", async () => {
    const { context, page, errors } = await openShell({ bridge: true, clock: true });
    await askForDoubleTempo(page);
    // The first starter's two bars (4.95 s) give a wait of 2 s + 4.95 / 20 s ≈ 2.25 s. The clock
    // stops here, stays short of the wait, then passes it.
    await page.clock.pauseAt(Date.now() + 50);
    await page.clock.fastForward(1_000);
    await expect(page.getByText(stretchingNatively, { exact: true }).count()).resolves.toBe(1);
    await page.clock.fastForward(1_500);
    await page.clock.resume();
    await page.getByText(stretchingAny).waitFor({ state: "detached", timeout: 30_000 });
    expect(errors).toEqual([]);
    await context.close();
  });

  test("the capture key sends start and stop and follows the native state", async () => {
    const { context, page } = await openShell({ bridge: true });
    await brand(page).waitFor();
    const key = page.getByRole("button", { name: "Capture" });
    await key.click();
    expect(await sentOfType(page, "startCapture")).toEqual([{ type: "startCapture" }]);
    await deliverNative(page, "zkFromNative", { capturing: true, seconds: 2.34 });
    const stop = page.getByRole("button", { name: "Stop 2.3s" });
    await expect(stop.getAttribute("title")).resolves.toBe(
      "Stop — Tamberlo finds the loop inside what it heard",
    );
    await stop.click();
    expect(await sentOfType(page, "stopCapture")).toEqual([{ type: "stopCapture" }]);
    await context.close();
  });
});

describe("start-up settings and themes", () => {
  const theme = (page: Page) => page.evaluate(() => document.documentElement.dataset.theme);
  const stored = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);

  test("?tour=0 stores the tour as seen", async () => {
    const { context, page } = await openShell({ query: "?tour=0" });
    await brand(page).waitFor();
    await expect(stored(page, "korvex.tamberlo.tour")).resolves.toBe("1");
    await context.close();
  });

  test("?theme=crimson applies and is kept for later starts", async () => {
    const { context, page } = await openShell({ query: "?theme=crimson" });
    await brand(page).waitFor();
    await expect(theme(page)).resolves.toBe("crimson");
    await page.goto(baseUrl + "plugin.html");
    await brand(page).waitFor();
    await expect(theme(page)).resolves.toBe("crimson");
    await expect(stored(page, "korvex.theme")).resolves.toBe("crimson");
    await context.close();
  });

  test("the theme menu changes the theme and stores it; a click outside closes it", async () => {
    const { context, page } = await openShell();
    await brand(page).waitFor();
    await expect(theme(page)).resolves.toBe("dark");
    const gear = page.getByRole("button", { name: "Theme settings" });
    await expect(gear.getAttribute("title")).resolves.toBe("Theme");
    await gear.click();
    const rows = page.getByRole("menuitemradio");
    await expect(rows.allTextContents()).resolves.toEqual([
      "Original✓",
      "Aurora",
      "Cool Light",
      "Crimson",
    ]);
    await page.getByRole("menuitemradio", { name: "Aurora" }).click();
    await expect(theme(page)).resolves.toBe("aurora");
    await expect(stored(page, "korvex.theme")).resolves.toBe("aurora");
    await expect(rows.count()).resolves.toBe(0);
    await gear.click();
    await expect(
      page.getByRole("menuitemradio", { name: "Aurora" }).getAttribute("aria-checked"),
    ).resolves.toBe("true");
    await page.mouse.click(500, 300);
    await expect(rows.count()).resolves.toBe(0);
    await context.close();
  });

  test("a stored hybrid applies the dark palette", async () => {
    const { context, page } = await openShell();
    await page.evaluate(() => localStorage.setItem("korvex.theme", "hybrid"));
    await page.reload();
    await brand(page).waitFor();
    const palette = await page.evaluate(() => {
      const style = getComputedStyle(document.documentElement);
      return {
        theme: document.documentElement.dataset.theme,
        bg: style.getPropertyValue("--c-bg").trim(),
        gold: style.getPropertyValue("--c-gold").trim(),
        body: getComputedStyle(document.body).backgroundColor,
      };
    });
    expect(palette).toEqual({
      theme: "hybrid",
      bg: "13 10 7",
      gold: "224 164 59",
      body: "rgb(13, 10, 7)",
    });
    await context.close();
  });

  test.each(["dark", "aurora", "cool-light", "crimson"])("screenshot in %s", async (key) => {
    const { context, page } = await openShell({ query: `?theme=${key}&tour=0`, bridge: true });
    await brand(page).waitFor();
    await deliverNative(page, "zkFromNative", { version: "0.1.61", hostBpm: 0 });
    await page.evaluate(() => document.fonts.ready);
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(screenshotDir, `shell-${key}.png`) });
    await context.close();
  });
});

describe("fitting the window", () => {
  const zoom = (page: Page) =>
    page.evaluate(() => ({
      zoom: document.documentElement.style.zoom,
      scale: document.documentElement.style.getPropertyValue("--ui-scale"),
    }));

  test("twice the base size zooms to 2, and resizes follow", async () => {
    const { context, page } = await openShell({ viewport: { width: 2040, height: 1552 } });
    await brand(page).waitFor();
    await expect(zoom(page)).resolves.toEqual({ zoom: "2", scale: "2" });
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(screenshotDir, "shell-zoom-2x.png") });
    await page.setViewportSize({ width: 510, height: 388 });
    await page.waitForFunction(() => document.documentElement.style.zoom === "0.5");
    await page.setViewportSize({ width: 3060, height: 776 });
    await page.waitForFunction(() => document.documentElement.style.zoom === "1");
    await expect(zoom(page)).resolves.toEqual({ zoom: "1", scale: "1" });
    await context.close();
  });
});

describe("keys", () => {
  /** Presses a key with focus on `selector` and answers whether its default was prevented. */
  async function press(page: Page, key: string) {
    return page.evaluate(
      (k) =>
        new Promise<boolean>((resolvePress) => {
          window.addEventListener("keydown", (e) => resolvePress(e.defaultPrevented), {
            once: true,
          });
          document.activeElement?.dispatchEvent(
            new KeyboardEvent("keydown", { key: k, code: k, bubbles: true, cancelable: true }),
          );
        }),
      key,
    );
  }

  test("Backspace is held off outside fields and deletes inside them", async () => {
    const { context, page } = await openShell();
    await brand(page).waitFor();
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await expect(press(page, "Backspace")).resolves.toBe(true);
    await page.evaluate(() => {
      const input = document.createElement("input");
      input.id = "probe";
      input.value = "abc";
      document.querySelector(".tamberlo-shell")!.appendChild(input);
    });
    await page.focus("#probe");
    await page.keyboard.press("End");
    await page.keyboard.press("Backspace");
    await expect(page.inputValue("#probe")).resolves.toBe("ab");
    await context.close();
  });

  test.each([
    ["Windows", windowsAgent, true],
    ["Linux", undefined, false],
  ])("on %s, unused keys are forwarded to the host: %s", async (_, userAgent, forwards) => {
    const { context, page } = await openShell({ bridge: true, userAgent });
    await brand(page).waitFor();
    await clearSent(page);
    await page.keyboard.press("KeyA");
    await page.keyboard.down("AltRight");
    await page.keyboard.up("AltRight");
    await page.evaluate(() => {
      const input = document.createElement("input");
      input.id = "probe";
      document.body.appendChild(input);
    });
    await page.focus("#probe");
    await page.keyboard.press("KeyB");
    await page.keyboard.press("Tab");
    const sent = await sentOfType(page, "hostKey");
    expect(sent).toEqual(
      forwards
        ? [
            { type: "hostKey", vk: 65, up: false, repeat: false, alt: false, right: false },
            { type: "hostKey", vk: 65, up: true, repeat: false, alt: false, right: false },
            { type: "hostKey", vk: 18, up: false, repeat: false, alt: true, right: true },
            { type: "hostKey", vk: 18, up: true, repeat: false, alt: false, right: true },
          ]
        : [],
    );
    await expect(page.inputValue("#probe")).resolves.toBe("b");
    await context.close();
  });
});

/** The first button the interface creates throws, once per tab. */
function crashFirstButton() {
  const create = Document.prototype.createElementNS;
  Document.prototype.createElementNS = function (
    this: Document,
    namespace: string | null,
    tag: string,
    options?: ElementCreationOptions,
  ) {
    if (tag === "button" && !sessionStorage.getItem("crashed")) {
      sessionStorage.setItem("crashed", "1");
      throw new Error("probe: the interface could not be drawn");
    }
    return create.call(this, namespace, tag, options);
  } as typeof Document.prototype.createElementNS;
}

describe("the crash screen", () => {
  test("a render failure shows the crash screen and Reload brings the interface back", async () => {
    const { context, page, consoleErrors } = await openShell({
      initScript: crashFirstButton,
      query: "?TAMBERLO_SUPPORT_ADDRESS=support%40127.0.0.1",
    });
    const alert = page.getByRole("alert");
    await alert.waitFor();
    await expect(alert.getByRole("heading").textContent()).resolves.toBe(
      "Something broke in the UI",
    );
    await expect(alert.locator(".shell-crash__text").textContent()).resolves.toBe(
      "The interface hit an error — your DAW session, captured audio, and edits saved with the project are untouched. Reload the interface to pick up where you left off.",
    );
    await expect(alert.locator("pre").textContent()).resolves.toContain(
      "probe: the interface could not be drawn",
    );
    await expect(alert.locator(".shell-crash__support").textContent()).resolves.toMatch(
      /screenshot.*support@127\.0\.0\.1/,
    );
    await expect(brand(page).count()).resolves.toBe(0);
    expect(consoleErrors.some((text) => text.startsWith("Sablewick UI crashed:"))).toBe(true);
    await page.getByRole("button", { name: "Reload interface" }).click();
    await brand(page).waitFor();
    await expect(page.getByRole("alert").count()).resolves.toBe(0);
    await context.close();
  });

  test("without a configured support address the crash screen names none", async () => {
    const { context, page } = await openShell({ initScript: crashFirstButton });
    const alert = page.getByRole("alert");
    await alert.waitFor();
    await expect(alert.locator("pre").textContent()).resolves.toContain("probe:");
    await expect(alert.locator(".shell-crash__support").count()).resolves.toBe(0);
    await expect(alert.textContent()).resolves.not.toContain("@");
    await context.close();
  });
});

describe("the version badge", () => {
  const badge = (page: Page) => page.locator(".shell-version");

  test("shows nothing before the version, then v and the version", async () => {
    await setVersionList({ tamberlo: "0.1.61" });
    const { context, page, outside } = await openShell({ bridge: true });
    await brand(page).waitFor();
    await expect(badge(page).count()).resolves.toBe(0);
    await deliverNative(page, "zkFromNative", { version: "0.1.61" });
    await expect(badge(page).textContent()).resolves.toBe("v0.1.61");
    await page.waitForTimeout(300);
    await expect(page.getByRole("button", { name: /Update available/ }).count()).resolves.toBe(0);
    expect(outside).toEqual([]);
    await context.close();
  });

  test("a newer listed version offers the update, which opens the plug-ins page", async () => {
    await setVersionList({ tamberlo: "0.1.62", other: "9.9.9" });
    const { context, page, outside } = await openShell({
      bridge: true,
      query: "?TAMBERLO_PLUGINS_PAGE_URL=https%3A%2F%2F127.0.0.1%3A9%2Fplugins",
    });
    await brand(page).waitFor();
    await deliverNative(page, "zkFromNative", { version: "0.1.61" });
    const update = page.getByRole("button", { name: "Update available · v0.1.62 ↗" });
    await update.waitFor();
    await expect(update.getAttribute("title")).resolves.toBe(
      "Version 0.1.62 is available — open Your Plug-Ins on The Korvex",
    );
    await update.click();
    const opened = await sentOfType(page, "openExternal");
    expect(opened).toHaveLength(1);
    expect(opened[0].url).toMatch(/^https:\/\//);
    expect(opened[0].url).toBe("https://127.0.0.1:9/plugins");
    expect(outside).toEqual([]);
    await context.close();
  });

  test("without a configured plug-ins page the update is told, plainly without a link", async () => {
    await setVersionList({ tamberlo: "0.1.62" });
    const { context, page } = await openShell({ bridge: true });
    await brand(page).waitFor();
    await deliverNative(page, "zkFromNative", { version: "0.1.61" });
    await expect
      .poll(() => badge(page).textContent())
      .toBe("Update available · v0.1.62 (download page not available)v0.1.61");
    await expect(page.getByRole("button", { name: /Update available/ }).count()).resolves.toBe(0);
    await context.close();
  });

  test("without a list from the proxy, the download server is asked directly", async () => {
    await rm(join(root, "korvexdl/versions.json"));
    try {
      const { context, page, outside } = await openShell({ bridge: true });
      await brand(page).waitFor();
      await deliverNative(page, "zkFromNative", { version: "0.1.61" });
      await expect(badge(page).textContent()).resolves.toBe("v0.1.61");
      // The direct request follows the proxy's failure, which takes its time on a busy machine.
      await expect.poll(() => outside.length, { timeout: 15_000 }).toBeGreaterThan(0);
      await page.waitForTimeout(500);
      expect(outside).toHaveLength(1);
      expect(outside[0]).toMatch(/\/download\/versions\.json$/);
      await context.close();
    } finally {
      await setVersionList({ tamberlo: "0.1.61" });
    }
  });
});
