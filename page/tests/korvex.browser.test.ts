/**
 * The Korvex library browser in Chromium, against the built page and a stub of the maker's API
 * on 127.0.0.1: the page's "korvexapi/…" paths reach the stub through the page server, as they
 * would through the native proxy, and previews (which play straight from the API server) are
 * routed to the stub by the browser context. Nothing leaves 127.0.0.1.
 */
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { createServer } from "node:http";
import { mkdir } from "node:fs/promises";
import { resolve } from "node:path";
import { API_BASE_URL } from "../app/shell/makerAddresses.ts";
import { launchChromium } from "./chromium.ts";
import { installFakeBackend } from "./fakeBackend.ts";
import {
  coverArt,
  servePage,
  startMakerStub,
  type MakerStub,
  type PageServer,
} from "./makerStub.ts";
import { pageDist } from "./pageDist.ts";
import { serveFolder } from "./staticServer.ts";

const screenshotDir = resolve(import.meta.dirname, "../../build/test-output");

let browser: Browser;
let stub: MakerStub;
let server: PageServer;

beforeAll(async () => {
  stub = await startMakerStub();
  server = await servePage({ root: pageDist, apiUrl: stub.url });
  browser = await launchChromium();
  await mkdir(screenshotDir, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await stub?.close();
});

interface Opened {
  readonly context: BrowserContext;
  readonly page: Page;
  readonly errors: string[];
  /** Requests to any address but 127.0.0.1, the API server's and the covers' (aborted). */
  readonly outside: string[];
}

/** Records every preview element's play and pause, and keeps the last element. */
function recordMedia() {
  const w = window as unknown as { __media: { log: string[]; last: HTMLMediaElement | null } };
  w.__media = { log: [], last: null };
  const proto = HTMLMediaElement.prototype;
  const play = proto.play;
  const pause = proto.pause;
  proto.play = function () {
    w.__media.last = this;
    w.__media.log.push(`play ${this.src}`);
    return play.call(this);
  };
  proto.pause = function () {
    w.__media.log.push(`pause ${this.src}`);
    return pause.call(this);
  };
}

async function open(
  options: { url?: string; bridge?: boolean; deviceScaleFactor?: number } = {},
): Promise<Opened> {
  const base = options.url ?? server.url;
  const context = await browser.newContext({
    viewport: { width: 1020, height: 776 },
    deviceScaleFactor: options.deviceScaleFactor ?? 1,
  });
  const outside: string[] = [];
  await context.route("**/*", async (route) => {
    const url = route.request().url();
    if (url.startsWith(base)) return route.continue();
    if (url.startsWith(`${API_BASE_URL}/`)) {
      const response = await route.fetch({ url: stub.url + url.slice(API_BASE_URL.length) });
      return route.fulfill({ response });
    }
    // Cover art comes from the maker's image host; a drawn stand-in answers here.
    if (url.startsWith("https://cdn.korvex.example/art/"))
      return route.fulfill({ contentType: "image/svg+xml", body: coverArt(url) });
    outside.push(url);
    return route.abort();
  });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(recordMedia);
  if (options.bridge ?? true) await installFakeBackend(page);
  await page.goto(`${base}plugin.html?tour=0`);
  await page.waitForSelector('.tamberlo-shell[data-source-id="-1"]', { timeout: 30_000 });
  return { context, page, errors, outside };
}

const korvexKey = (page: Page) => page.getByRole("button", { name: "Korvex", exact: true });
const overlay = (page: Page) => page.locator(".korvex");
const coverTitles = (page: Page) => page.locator(".fp-cover__title").allInnerTexts();
const statusText = (page: Page) => page.getByRole("status").innerText();
const media = (page: Page) =>
  page.evaluate(() => {
    const m = (window as unknown as { __media: { log: string[]; last: HTMLMediaElement | null } })
      .__media;
    return {
      log: m.log,
      src: m.last?.src ?? null,
      paused: m.last?.paused ?? true,
      loop: m.last?.loop ?? false,
      time: m.last?.currentTime ?? 0,
    };
  });

async function openMesa(page: Page): Promise<void> {
  await korvexKey(page).click();
  await page.getByRole("button", { name: "Mesa Grooves — Ondine Varga" }).click();
  await page.locator(".fp-strip").first().waitFor();
}

describe("the release list", () => {
  test("offered packs in order, covers at the screen's sharpness, open and closed", async () => {
    const { context, page, errors, outside } = await open({ deviceScaleFactor: 2 });
    const before = stub.requests.length;
    await korvexKey(page).click();
    await expect(korvexKey(page).getAttribute("data-on")).resolves.toBe("true");
    await expect(korvexKey(page).getAttribute("title")).resolves.toBe(
      "Browse the Korvex library — audition free, fill any loop",
    );
    await overlay(page).getByText("The Korvex", { exact: true }).waitFor();
    await overlay(page).getByText("Hollowmere's library").waitFor();
    await expect
      .poll(() => coverTitles(page))
      .toEqual([
        "Brass Knuckle Breaks",
        "Mesa Grooves",
        "Midimix Sessions",
        "Attic Breaks",
        "Basement Kit Archive",
        "Old Tape Drums",
      ]);
    expect(stub.requests.slice(before)).toEqual(["/releases?limit=200"]);
    const covers = page.locator(".fp-cover");
    await expect(covers.nth(1).getAttribute("title")).resolves.toBe("Mesa Grooves — Ondine Varga");
    await expect(covers.nth(3).getAttribute("title")).resolves.toBe("Attic Breaks");
    expect(await covers.nth(3).locator(".fp-cover__artist").count()).toBe(0);
    await expect(covers.nth(1).locator("img").getAttribute("src")).resolves.toBe(
      "https://cdn.korvex.example/art/mesa-grooves.jpg?width=400&fit=cover",
    );
    await page.screenshot({ path: resolve(screenshotDir, "korvex-grid.png") });
    // Space still starts and stops the phrase under the overlay.
    await page.keyboard.press("Space");
    await page.getByRole("button", { name: "Stop", exact: true }).waitFor();
    await page.keyboard.press("Space");
    await page.getByRole("button", { name: "Play the phrase" }).waitFor();

    // Close, the Korvex key and the brand all bring the fills back.
    await page.getByRole("button", { name: "Close the Korvex library" }).click();
    await overlay(page).waitFor({ state: "detached" });
    await korvexKey(page).click();
    await overlay(page).waitFor();
    await korvexKey(page).click();
    await overlay(page).waitFor({ state: "detached" });
    await page
      .getByRole("combobox", { name: "Choose a loop" })
      .selectOption({ label: "Browse the Korvex library…" });
    await overlay(page).waitFor();
    await page.getByRole("button", { name: "Tamberlo home — back to the fills" }).click();
    await overlay(page).waitFor({ state: "detached" });
    // Each opening fetches the list again.
    expect(stub.requests.slice(before).filter((r) => r.startsWith("/releases"))).toHaveLength(3);
    expect(outside).toEqual([]);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("a pack", () => {
  test("shows its audio loops; previews switch and pause through one element", async () => {
    const { context, page, errors } = await open({ deviceScaleFactor: 2 });
    await openMesa(page);
    await page.getByTitle("Back to all packs").waitFor();
    await expect(page.locator(".korvex__pack-title").innerText()).resolves.toBe("Mesa Grooves");
    await expect(page.locator(".korvex-pack__line").innerText()).resolves.toBe(
      "Ondine Varga · 3 loops",
    );
    await expect(page.locator(".korvex-pack__art img").getAttribute("src")).resolves.toBe(
      "https://cdn.korvex.example/art/mesa-grooves.jpg?width=224&fit=cover",
    );
    const strips = page.locator(".fp-strip");
    await expect(strips.locator(".fp-strip__name").allInnerTexts()).resolves.toEqual([
      "Mesa Groove 100",
      "mesa_fill_b.wav",
      "Not Audio At All",
    ]);
    await expect(strips.locator(".fp-strip__bpm").allInnerTexts()).resolves.toEqual([
      "100 BPM",
      "—",
      "92 BPM",
    ]);
    expect(await strips.nth(0).locator(".fp-strip__wave rect").count()).toBe(72);
    expect(await strips.nth(1).locator(".fp-strip__wave rect").count()).toBe(0);
    await expect(
      strips.nth(0).getByRole("button", { name: "Fill" }).getAttribute("title"),
    ).resolves.toBe("Fill — loads it into the phrase");

    const preview = (id: number) => `${API_BASE_URL}/assets/${id}/preview-audio`;
    await strips.nth(0).getByRole("button", { name: "Play preview" }).click();
    await expect.poll(async () => (await media(page)).time, { timeout: 10_000 }).toBeGreaterThan(0);
    expect(await media(page)).toMatchObject({ src: preview(501), paused: false, loop: true });
    await expect(strips.nth(0).getAttribute("data-on")).resolves.toBe("true");
    await page.screenshot({ path: resolve(screenshotDir, "korvex-pack.png") });

    await strips.nth(1).getByRole("button", { name: "Play preview" }).click();
    await expect.poll(async () => (await media(page)).src).toBe(preview(502));
    await expect.poll(async () => (await media(page)).paused).toBe(false);
    await expect(strips.nth(0).getAttribute("data-on")).resolves.toBe("false");
    await expect(strips.nth(1).getAttribute("data-on")).resolves.toBe("true");
    await strips.nth(1).getByRole("button", { name: "Pause preview" }).click();
    await expect.poll(async () => (await media(page)).paused).toBe(true);
    await strips.nth(1).getByRole("button", { name: "Play preview" }).waitFor();
    const log = (await media(page)).log;
    expect(log.filter((entry) => entry.startsWith("play"))).toEqual([
      `play ${preview(501)}`,
      `play ${preview(502)}`,
    ]);

    // Back to the grid; closing the overlay pauses a preview that still plays.
    await page.getByTitle("Back to all packs").click();
    await expect.poll(() => coverTitles(page)).toHaveLength(6);
    await page.getByRole("button", { name: "Mesa Grooves — Ondine Varga" }).click();
    await strips.nth(0).getByRole("button", { name: "Play preview" }).click();
    await expect.poll(async () => (await media(page)).paused).toBe(false);
    await page.getByRole("button", { name: "Close the Korvex library" }).click();
    await expect.poll(async () => (await media(page)).paused).toBe(true);
    expect(errors).toEqual([]);
    await context.close();
  });

  test("Fill loads the loop from the Korvex; taking it again reloads it", async () => {
    const { context, page, errors } = await open();
    const before = server.requests.length;
    await openMesa(page);
    await page.locator(".fp-strip").nth(0).getByRole("button", { name: "Play preview" }).click();
    await page.locator(".fp-strip").nth(0).getByRole("button", { name: "Fill" }).click();
    await overlay(page).waitFor({ state: "detached" });
    await page.waitForSelector('.tamberlo-shell[data-source-id="1000001"]', { timeout: 30_000 });
    await expect(page.locator(".tamberlo-shell").getAttribute("data-source-bpm")).resolves.toBe(
      "100",
    );
    await expect
      .poll(() => page.locator(".loop-display__title").innerText())
      .toBe("Mesa Groove 100");
    await expect
      .poll(() => page.locator(".loop-display__sub").innerText())
      .toBe("FROM THE KORVEX · 2 BARS");
    expect((await media(page)).paused).toBe(true);

    await openMesa(page);
    await page.locator(".fp-strip").nth(0).getByRole("button", { name: "Fill" }).click();
    await page.waitForSelector('.tamberlo-shell[data-source-id="1000002"]', { timeout: 30_000 });
    expect(
      server.requests.slice(before).filter((r) => r === "/korvexapi/assets/501/preview-audio"),
    ).toHaveLength(2);
    // A loop without a tempo of its own takes the estimate.
    await openMesa(page);
    await page.locator(".fp-strip").nth(1).getByRole("button", { name: "Fill" }).click();
    await page.waitForSelector('.tamberlo-shell[data-source-id="1000003"]', { timeout: 30_000 });
    await expect
      .poll(() => page.locator(".loop-display__title").innerText())
      .toBe("mesa_fill_b.wav");
    expect(await page.locator(".tamberlo-shell").getAttribute("data-source-bpm")).toBeNull();
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("failures", () => {
  const LIST_FAILED = "Couldn't reach the Korvex — check your connection.";

  test("the list: while loading, an error page, an answer that is not a list", async () => {
    const { context, page } = await open();
    let release!: () => void;
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    await page.route("**/korvexapi/releases*", async (route) => {
      await held;
      await route.continue();
    });
    await korvexKey(page).click();
    await overlay(page).getByText("Opening the Korvex…").waitFor();
    release();
    await expect.poll(() => coverTitles(page)).toHaveLength(6);
    await page.unroute("**/korvexapi/releases*");
    for (const mode of ["error", "garbage"] as const) {
      stub.releasesMode = mode;
      await korvexKey(page).click();
      await korvexKey(page).click();
      await overlay(page).getByText(LIST_FAILED).waitFor();
    }
    stub.releasesMode = "ok";
    await context.close();
  });

  test("the list: an API server that cannot be reached, and no native side at all", async () => {
    const closed = createServer();
    await new Promise<void>((resolve) => closed.listen(0, "127.0.0.1", resolve));
    const port = (closed.address() as { port: number }).port;
    await new Promise<void>((resolve) => closed.close(() => resolve()));
    const unreachable = await servePage({ root: pageDist, apiUrl: `http://127.0.0.1:${port}` });
    const first = await open({ url: unreachable.url });
    await korvexKey(first.page).click();
    await overlay(first.page).getByText(LIST_FAILED).waitFor();
    await first.context.close();
    await unreachable.close();

    // A plain browser: the virtual paths do not exist.
    const plain = await serveFolder(pageDist);
    const second = await open({ url: plain.url, bridge: false });
    await korvexKey(second.page).click();
    await overlay(second.page).getByText(LIST_FAILED).waitFor();
    await second.context.close();
    plain.server.close();
  });

  test("a pack that fails to open says so in its place, with Retry and Back", async () => {
    const { context, page } = await open();
    await korvexKey(page).click();
    await page.route("**/korvexapi/releases/101", (route) => route.abort());
    await page.getByRole("button", { name: "Mesa Grooves — Ondine Varga" }).click();
    const failure = overlay(page).getByRole("alert");
    await failure.getByText("Couldn't load that pack.").waitFor();
    expect(await page.locator(".korvex__pack-title").innerText()).toBe("Mesa Grooves");
    await failure.getByRole("button", { name: "Back" }).click();
    await page.getByRole("button", { name: "Attic Breaks" }).waitFor();
    expect(await failure.count()).toBe(0);

    await page.getByRole("button", { name: "Mesa Grooves — Ondine Varga" }).click();
    await failure.waitFor();
    await page.unroute("**/korvexapi/releases/101");
    await failure.getByRole("button", { name: "Retry" }).click();
    await page.locator(".fp-strip").first().waitFor();
    expect(await failure.count()).toBe(0);
    await context.close();
  });

  test("packs that fail or hold no loops, loops that fail or are not audio", async () => {
    const { context, page } = await open();
    await korvexKey(page).click();
    await page.getByRole("button", { name: "Midimix Sessions" }).click();
    await overlay(page).getByText("No audio loops in this pack.").waitFor();
    await expect(page.locator(".korvex-pack__line").innerText()).resolves.toBe(
      "Hollowmere Audio · 0 loops",
    );
    await page.getByTitle("Back to all packs").click();
    await page.getByRole("button", { name: "Attic Breaks" }).click();
    await overlay(page).getByText("Couldn't load that pack.").waitFor();
    await page.getByRole("button", { name: "Close the Korvex library" }).click();

    // Bytes that never arrive: the shell says so and the loop stays.
    await page.route("**/korvexapi/assets/**", (route) => route.abort());
    await openMesa(page);
    await page.locator(".fp-strip").nth(0).getByRole("button", { name: "Fill" }).click();
    await expect.poll(() => statusText(page)).toBe("couldn't load that loop");
    await expect(page.locator(".tamberlo-shell").getAttribute("data-source-id")).resolves.toBe(
      "-1",
    );
    await page.unroute("**/korvexapi/assets/**");

    // Bytes that are not audio end in the main screen's decoding failure.
    await openMesa(page);
    await page.locator(".fp-strip").nth(2).getByRole("button", { name: "Fill" }).click();
    await expect.poll(() => statusText(page)).toBe("Couldn't decode that capture.");
    // The screen keeps the loop it had.
    await expect(page.locator(".loop-display__title").innerText()).resolves.toBe(
      "Tamberlo Break — funk break",
    );
    await context.close();
  });
});
