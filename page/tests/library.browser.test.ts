/**
 * The fill browser in Chromium, through the built page and the recording fake bridge, with a stub
 * of the maker's fill service on 127.0.0.1: pages, counts and dots, the dice roll, stars across a
 * reload, My Fills, the pads' pictures, and describe-a-fill with every answer the service can
 * give, including none at all. Screenshots of the library pages go to build/test-output/.
 */
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Browser, Locator, Page } from "playwright-core";
import { mkdirSync } from "node:fs";
import { resolve } from "node:path";
import { installFakeBackend } from "./fakeBackend.ts";
import {
  FILL_PATH,
  routeToStub,
  startFillServiceStub,
  STUB_SPEC,
  type FillServiceStub,
} from "./fillServiceStub.ts";
import { libraryBuilt, playKey, sentOfType, statusText } from "./mainScreenPage.ts";
import { servePageToBrowser } from "./browserPrelude.ts";

const outputDir = resolve(import.meta.dirname, "../../build/test-output");

let browser: Browser;
let baseUrl: string;
let stub: FillServiceStub;

servePageToBrowser((env) => {
  ({ browser, baseUrl } = env);
});

beforeAll(async () => {
  mkdirSync(outputDir, { recursive: true });
  stub = await startFillServiceStub();
});

afterAll(async () => {
  await stub?.close();
});

beforeEach(() => {
  stub.mode = "steps";
  stub.delayMs = 0;
  stub.requests.splice(0);
});

/** A pad's star, on or off. */
function starOf(pad: Locator) {
  return pad.getByRole("button", { name: /^(Save to My Fills|Remove from My Fills)$/ });
}

/** Opens the page with the bridge and the stub service; waits until the library is built. */
async function open(options: { bridge?: boolean } = {}) {
  const page = await browser.newPage({ viewport: { width: 1020, height: 810 } });
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  if (options.bridge ?? true) await installFakeBackend(page);
  await routeToStub(page, stub);
  await page.goto(`${baseUrl}plugin.html?tour=0`);
  await ready(page);
  return { page, errors };
}

async function ready(page: Page): Promise<void> {
  await expect.poll(() => playKey(page).isEnabled(), { timeout: 30_000 }).toBe(true);
  await libraryBuilt(page);
}

function pageRow(page: Page, label: string) {
  return page.locator(".fp-page", {
    has: page.locator(".fp-page__label", { hasText: new RegExp(`^${label}$`, "i") }),
  });
}

function padArea(page: Page) {
  return page.locator(".fill-grid__scroll");
}

function headings(page: Page): Promise<string[]> {
  return padArea(page).locator(".fill-grid__title").allInnerTexts();
}

function pad(page: Page, label: string) {
  return padArea(page).locator(".fp-pad", {
    has: page.locator(".fp-pad-name", { hasText: label }),
  });
}

function describeField(page: Page) {
  return page.getByRole("textbox", { name: "Describe" });
}

function buildKey(page: Page) {
  return page.getByRole("button", { name: /^(Build|Building…)$/ });
}

/** Types a description and presses Enter. */
async function describeFill(page: Page, text: string): Promise<void> {
  await describeField(page).fill(text);
  await describeField(page).press("Enter");
}

/** Records the status line and the progress bar on every change, with the page's clock. */
async function recordStatus(page: Page): Promise<void> {
  await page.evaluate(() => {
    const log: { t: number; text: string; bar: number | null }[] = [];
    (window as unknown as { __statusLog: typeof log }).__statusLog = log;
    const read = () => {
      const text = document.querySelector('[role="status"]')?.textContent ?? "";
      const bar = document.querySelector('[role="progressbar"]');
      const entry = {
        t: performance.now(),
        text,
        bar: bar ? Number(bar.getAttribute("aria-valuenow")) : null,
      };
      const last = log.at(-1);
      if (!last || last.text !== entry.text || last.bar !== entry.bar) log.push(entry);
    };
    new MutationObserver(read).observe(document.body, {
      subtree: true,
      childList: true,
      characterData: true,
      attributes: true,
    });
    read();
  });
}

function statusLog(page: Page): Promise<{ t: number; text: string; bar: number | null }[]> {
  return page.evaluate(
    () =>
      (window as unknown as { __statusLog: { t: number; text: string; bar: number | null }[] })
        .__statusLog,
  );
}

function stored(page: Page, key: string): Promise<unknown> {
  return page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), key);
}

/** The ids of the pads in the pad area, in order. */
function padIds(page: Page): Promise<string[]> {
  return padArea(page)
    .locator(".fp-pad")
    .evaluateAll((pads) => pads.map((pad) => pad.getAttribute("data-fill-id") ?? ""));
}

describe("pages", () => {
  test("the Library column: lamps, counts, the selected fill's dot and each page's families", async () => {
    const { page, errors } = await open();
    const rows = page.locator(".fp-page");
    expect(await rows.locator(".fp-page__label").allInnerTexts()).toEqual([
      "DRUMMER",
      "PRODUCER",
      "DRUMMER II",
      "PRODUCER II",
      "LEGENDS",
      "DICE ROLL",
      "MY FILLS",
    ]);
    expect(await rows.evaluateAll((all) => all.map((row) => row.getAttribute("title")))).toEqual([
      "Played on the kit",
      "Done to the recording",
      "Rudiments, cross-rhythm and traditions",
      "Sampler, pitch and edit moves",
      "Signature moves of the greats",
      "18 at random — click again to re-roll",
      "Described fills you starred — saved on this device",
    ]);
    // Paradiddle is selected at start: a dot on Drummer, counts elsewhere.
    const dot = pageRow(page, "Drummer").locator(".fp-page__dot");
    expect(await dot.getAttribute("title")).toBe("Paradiddle is on this page");
    expect(await rows.locator(".fp-page__count").allInnerTexts()).toEqual([
      "18",
      "18",
      "18",
      "18",
      "18",
      "0",
    ]);
    expect(await pageRow(page, "Drummer").getAttribute("data-on")).toBe("true");
    expect(await headings(page)).toEqual(["STUDIO DRUMMER", "LIVE DRUMMER", "GENRE"]);
    await page.screenshot({ path: resolve(outputDir, "library-page-1.png") });

    await pageRow(page, "Producer II").click();
    expect(await headings(page)).toEqual(["SAMPLER", "PITCH & SPEED", "EDIT"]);
    expect(await pageRow(page, "Producer II").getAttribute("data-on")).toBe("true");
    expect(await padArea(page).locator(".fp-pad").count()).toBe(18);
    // Selecting a fill of this page moves the dot here.
    await pad(page, "Note Repeat").click();
    await pageRow(page, "Producer II").locator(".fp-page__dot").waitFor();
    expect(await pageRow(page, "Drummer").locator(".fp-page__count").innerText()).toBe("18");
    expect(errors).toEqual([]);
    await page.close();
  });

  test("Dice Roll deals on every click: two independent rolls of three groups of six, count 18", async () => {
    const { page } = await open();
    await pageRow(page, "Dice Roll").click();
    expect(await headings(page)).toEqual(["DRUMMER", "PRODUCER", "LEGENDS"]);
    expect(await padArea(page).locator(".fill-grid__hint").allInnerTexts()).toEqual([
      "Six from the kit pages",
      "Six done to the recording",
      "Six signature moves",
    ]);
    const first = await padIds(page);
    expect(first.length).toBe(18);
    await page.screenshot({ path: resolve(outputDir, "library-dice-roll.png") });
    await pageRow(page, "Dice Roll").click();
    const second = await padIds(page);
    expect(second.length).toBe(18);
    expect(second).not.toEqual(first);
    expect(await pageRow(page, "Dice Roll").locator(".fp-page__count").innerText()).toBe("18");
    await page.close();
  });

  test("an empty My Fills says how to fill it", async () => {
    const { page } = await open();
    await pageRow(page, "My Fills").click();
    await page.getByText("Nothing saved yet").waitFor();
    await page
      .getByText(
        "Star any pad on any page to keep it here. Described fills you star are saved for future sessions too.",
      )
      .waitFor();
    expect(await padArea(page).locator(".fp-pad").count()).toBe(0);
    await page.close();
  });
});

describe("pads", () => {
  test("label, badge, accessible name, selection, hover and the fill heard alone", async () => {
    const { page } = await open();
    const roll = pad(page, "Snare Roll");
    expect(await roll.getAttribute("aria-label")).toMatch(/^Snare Roll — ./);
    expect(await roll.locator(".fp-badge").innerText()).toMatch(/^(BAR|\d♩)$/);
    expect(await padArea(page).locator(".fp-badge").allInnerTexts()).toContain("BAR");
    await roll.hover();
    await expect.poll(() => statusText(page)).toMatch(/^SNARE ROLL/);
    await roll.click();
    expect(await roll.getAttribute("data-on")).toBe("true");
    await roll.dblclick();
    await expect.poll(() => roll.getAttribute("data-audition")).toBe("true");
    expect((await sentOfType(page, "previewShot")).length).toBe(1);
    await page.close();
  });

  test("while the phrase plays, the pad area stays as it is from frame to frame", async () => {
    const { page } = await open();
    await page.getByRole("button", { name: "Play the phrase" }).click();
    await page.getByRole("button", { name: "Stop" }).waitFor();
    const mutations = await page.evaluate(
      () =>
        new Promise<number>((done) => {
          let count = 0;
          const observer = new MutationObserver((records) => (count += records.length));
          observer.observe(document.querySelector(".fill-grid")!, {
            subtree: true,
            childList: true,
            attributes: true,
            characterData: true,
          });
          setTimeout(() => {
            observer.disconnect();
            done(count);
          }, 1500);
        }),
    );
    expect(mutations).toBe(0);
    await page.close();
  });

  test("with the export format MIDI, built-in pads draw note bars instead of waveforms", async () => {
    const { page } = await open();
    const graphs = () =>
      padArea(page)
        .locator(".fp-pad-graph")
        .evaluateAll((all) => [...new Set(all.map((graph) => graph.getAttribute("data-graph")))]);
    expect(await graphs()).toEqual(["wave"]);
    await page.getByRole("group", { name: "Format" }).getByRole("button", { name: "midi" }).click();
    await expect.poll(graphs).toEqual(["notes"]);
    const marks = await padArea(page)
      .locator(".fp-pad-graph")
      .evaluateAll((all) => all.map((graph) => Number(graph.getAttribute("data-marks"))));
    expect(Math.min(...marks)).toBeGreaterThan(0);
    await page.close();
  });

  test("stars: built-in fills keep their order across a reload; My Fills counts and shows them", async () => {
    const { page } = await open();
    await page.evaluate(() => localStorage.clear());
    const star = (label: string) => starOf(pad(page, label));
    expect(await star("Flam Crescendo").getAttribute("title")).toBe("Save to My Fills");
    await star("Flam Crescendo").click();
    await star("Linear Run").click();
    // The star does not select the pad.
    expect(await pad(page, "Flam Crescendo").getAttribute("data-on")).toBe("false");
    expect(await star("Flam Crescendo").getAttribute("aria-label")).toBe("Remove from My Fills");
    expect(await star("Flam Crescendo").innerText()).toBe("★");
    expect(await stored(page, "korvex.tamberlo.favstyles")).toEqual(["flam", "linear"]);
    expect(await pageRow(page, "My Fills").locator(".fp-page__count").innerText()).toBe("2");
    // A double-click on a star changes nothing.
    await star("Snare Roll").dblclick();
    expect(await stored(page, "korvex.tamberlo.favstyles")).toEqual(["flam", "linear"]);
    expect((await sentOfType(page, "previewShot")).length).toBe(0);

    await page.reload();
    await ready(page);
    await pageRow(page, "My Fills").click();
    expect(await headings(page)).toEqual(["FROM THE ROSTER"]);
    expect(await padIds(page)).toEqual(["flam", "linear"]);
    await star("Flam Crescendo").click();
    expect(await padIds(page)).toEqual(["linear"]);
    expect(await stored(page, "korvex.tamberlo.favstyles")).toEqual(["linear"]);
    await page.close();
  });
});

describe("describe a fill", () => {
  test("Build is enabled from three characters, spaces around them not counting", async () => {
    const { page } = await open();
    const cases: [string, boolean][] = [
      ["", false],
      ["ab", false],
      ["   ab   ", false],
      ["abc", true],
      [" a b ", true],
    ];
    for (const [text, enabled] of cases) {
      await describeField(page).fill(text);
      expect(await buildKey(page).isEnabled(), JSON.stringify(text)).toBe(enabled);
    }
    expect(await describeField(page).getAttribute("placeholder")).toBe(
      "chaotic 60s rock tom roll · lazy behind-the-beat soul fill",
    );
    expect(await describeField(page).getAttribute("maxlength")).toBe("300");
    // Enter with too little text sends nothing.
    await describeField(page).fill("ab");
    await describeField(page).press("Enter");
    await page.waitForTimeout(200);
    expect(stub.requests).toEqual([]);
    await page.close();
  });

  test("a fill from the service: a Described pad on every page but My Fills, selected, the progress run through", async () => {
    const { page, errors } = await open();
    stub.delayMs = 400;
    await recordStatus(page);
    await describeFill(page, "  falling toms into the downbeat ");
    await expect.poll(() => buildKey(page).innerText()).toBe("BUILDING…");
    expect(await describeField(page).isDisabled()).toBe(true);
    // The field has its focus back once the answer is in.
    await expect
      .poll(() => describeField(page).evaluate((field) => field === document.activeElement))
      .toBe(true);
    const described = pad(page, STUB_SPEC.label);
    await described.waitFor();
    expect(stub.requests).toEqual([
      {
        method: "POST",
        contentType: "application/json",
        body: { prompt: "falling toms into the downbeat", source: "plugin" },
      },
    ]);
    await expect.poll(() => described.getAttribute("aria-pressed")).toBe("true");
    await expect
      .poll(() => page.locator('[role="progressbar"]').count(), { timeout: 5000 })
      .toBe(0);
    expect(await describeField(page).inputValue()).toBe("  falling toms into the downbeat ");
    expect(await buildKey(page).innerText()).toBe("BUILD");

    const log = await statusLog(page);
    const texts = log.map((entry) => entry.text);
    const at = (text: string) => texts.indexOf(text);
    expect(at("Writing the rhythm…")).toBeGreaterThanOrEqual(0);
    expect(at("Playing it on your loop…")).toBeGreaterThan(at("Writing the rhythm…"));
    expect(at("Done — it's on the phrase.")).toBeGreaterThan(at("Playing it on your loop…"));
    const bars = log.filter((entry) => entry.bar !== null).map((entry) => entry.bar!);
    expect(bars[0]).toBe(4);
    expect(bars.at(-1)).toBe(100);
    for (let i = 1; i < bars.length; i++) expect(bars[i]).toBeGreaterThanOrEqual(bars[i - 1]);
    const doneAt = log.find((entry) => entry.bar === 100)!.t;
    const hiddenAt = log.find((entry) => entry.t > doneAt && entry.bar === null)!.t;
    expect(hiddenAt - doneAt).toBeGreaterThan(650);
    expect(hiddenAt - doneAt).toBeLessThan(3000);

    // The phrase is the described fill's, and its pad now shows its rendered waveform.
    expect(await page.locator(".phrase-view").innerText()).toContain(STUB_SPEC.label.toUpperCase());
    expect(await described.locator(".fp-pad-graph").getAttribute("data-graph")).toBe("wave");
    for (const label of ["Producer", "Drummer II", "Producer II", "Legends", "Dice Roll"]) {
      await pageRow(page, label).click();
      expect((await headings(page))[0]).toBe("DESCRIBED");
      expect(await padArea(page).locator(".fill-grid__hint").first().innerText()).toBe(
        "This session — star the keepers",
      );
    }
    await pageRow(page, "My Fills").click();
    expect(await headings(page)).toEqual([]);
    // Heard alone once rendered.
    await pageRow(page, "Drummer").click();
    await described.dblclick();
    await expect.poll(() => described.getAttribute("data-audition")).toBe("true");
    expect(errors).toEqual([]);
    await page.close();
  });

  test.each([
    { mode: "rateLimited", message: "Easy — that's a lot of fills. Try again in a little while." },
    {
      mode: "requested",
      message: "Couldn't build that one live — it went to Hollowmere as a fill request instead.",
    },
    { mode: "refused", message: "Couldn't build that fill. Try rewording it." },
  ] as const)("a service answer of kind $mode: $message, and no pad", async ({ mode, message }) => {
    const { page } = await open();
    stub.mode = mode;
    await describeFill(page, "gospel chops into a crash");
    await expect.poll(() => statusText(page)).toBe(message);
    expect(await headings(page)).not.toContain("DESCRIBED");
    expect(await page.locator('[role="progressbar"]').count()).toBe(0);
    expect(await describeField(page).inputValue()).toBe("gospel chops into a crash");
    expect(await buildKey(page).isEnabled()).toBe(true);
    expect(stub.requests.length).toBe(1);
    await page.close();
  });

  test("a service slower than the short wait: built here at once, then replaced by its late fill", async () => {
    const { page, errors } = await open();
    stub.delayMs = 5000;
    const started = Date.now();
    await describeFill(page, "lazy behind-the-beat soul fill");
    const described = padArea(page).locator('.fp-pad[data-described="true"]');
    await described.waitFor();
    expect(Date.now() - started).toBeLessThan(4800);
    expect(await pad(page, STUB_SPEC.label).count()).toBe(0);
    expect(await described.getAttribute("aria-pressed")).toBe("true");
    await expect
      .poll(() => statusText(page))
      .toBe(
        "Built on this machine — the fill service is slow; its fill takes over if it still comes.",
      );
    const late = pad(page, STUB_SPEC.label);
    await late.waitFor({ timeout: 10_000 });
    await expect.poll(() => late.getAttribute("aria-pressed")).toBe("true");
    expect(await described.count()).toBe(1);
    await expect
      .poll(() => statusText(page))
      .toBe("The fill service answered — its fill replaced this one.");
    expect(errors).toEqual([]);
    await page.close();
  });

  test.each([
    {
      mode: "notJson",
      message: "Built on this machine — the fill service's answer wasn't a fill.",
    },
    {
      mode: "noSteps",
      message: "Built on this machine — the fill service's answer wasn't a fill.",
    },
    { mode: "closed", message: "Built on this machine — the fill service couldn't be reached." },
  ] as const)(
    "a service that cannot be read or answers no fill ($mode) is replaced by this machine",
    async ({ mode, message }) => {
      const { page } = await open();
      stub.mode = mode;
      await describeFill(page, "lazy behind-the-beat soul fill");
      const described = padArea(page).locator('.fp-pad[data-described="true"]');
      await described.waitFor();
      await expect.poll(() => statusText(page)).toBe(message);
      expect(await described.getAttribute("aria-pressed")).toBe("true");
      await page.close();
    },
  );

  test("offline: a fill built here is selected, starred, exported and kept on My Fills after a reload", async () => {
    const { page } = await open();
    await page.evaluate(() => localStorage.clear());
    stub.mode = "closed";
    await describeFill(page, "chaotic 60s rock tom roll");
    const described = padArea(page).locator('.fp-pad[data-described="true"]');
    await described.waitFor();
    await expect.poll(() => described.getAttribute("aria-pressed")).toBe("true");
    const label = await described.locator(".fp-pad-name").innerText();
    const id = await described.getAttribute("data-fill-id");
    expect(id).toMatch(/^custom:\d+$/);
    // Exported under its label.
    await expect
      .poll(async () => (await sentOfType(page, "exportState")).at(-1)?.filename)
      .toBe(`Tamberlo Break  funk break - ${label.replace(/[^A-Za-z0-9_\- ]/g, "").trim()}.wav`);
    // Starred: saved under its id with its spec exactly as made.
    await starOf(described).click();
    const saved = (await stored(page, "korvex.tamberlo.myfills")) as {
      id: string;
      spec: { label: string };
    }[];
    expect(saved.map((record) => record.id)).toEqual([id]);
    // Selected and saved, it lives on My Fills: the dot stands in for the count there.
    expect(await pageRow(page, "My Fills").locator(".fp-page__dot").getAttribute("title")).toBe(
      `${label} is on this page`,
    );
    await page.reload();
    await ready(page);
    await pageRow(page, "My Fills").click();
    expect(await headings(page)).toEqual(["DESCRIBED"]);
    expect(await padArea(page).locator(".fill-grid__hint").innerText()).toBe(
      "Starred describe-a-fill results — saved on this device",
    );
    const kept = pad(page, label);
    // Not rendered in this session yet: its spec's steps.
    expect(await kept.locator(".fp-pad-graph").getAttribute("data-graph")).toBe("steps");
    await kept.click();
    await expect.poll(() => kept.locator(".fp-pad-graph").getAttribute("data-graph")).toBe("wave");
    await expect.poll(() => playKey(page).isEnabled()).toBe(true);
    await page.screenshot({ path: resolve(outputDir, "library-my-fills.png") });

    // Unstarring the selected saved fill (not in this session's list) leaves no phrase, and the
    // labels fall back to the first built-in fill.
    await starOf(kept).click();
    expect(await stored(page, "korvex.tamberlo.myfills")).toEqual([]);
    await expect.poll(() => playKey(page).isEnabled()).toBe(false);
    await page.getByText("Nothing saved yet").waitFor();
    await expect.poll(() => statusText(page)).toMatch(/^LINEAR RUN/);
    await page.close();
  });

  test("a session result starred and unstarred on My Fills leaves storage but stays in this session", async () => {
    const { page } = await open();
    await page.evaluate(() => localStorage.clear());
    await describeFill(page, "four on the floor tom cascade");
    const described = pad(page, STUB_SPEC.label);
    await described.waitFor();
    await starOf(described).click();
    await pageRow(page, "My Fills").click();
    await starOf(pad(page, STUB_SPEC.label)).click();
    expect(await stored(page, "korvex.tamberlo.myfills")).toEqual([]);
    await page.getByText("Nothing saved yet").waitFor();
    await pageRow(page, "Drummer").click();
    expect((await headings(page))[0]).toBe("DESCRIBED");
    expect(await described.getAttribute("aria-pressed")).toBe("true");
    expect(await playKey(page).isEnabled()).toBe(true);
    expect(stub.requests.length).toBe(1);
    expect(FILL_PATH).toBe("/plugin/fill-generate");
    await page.close();
  });
});
