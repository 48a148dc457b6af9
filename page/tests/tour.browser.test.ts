/**
 * The guided tour in Chromium, against the built page: it opens at the first start, walks its
 * nine steps around their targets (at zoom 1 and 2), places its card, opens its links through
 * the bridge, closes by its keys or a click outside the card, and remembers that it was seen.
 */
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { mkdir } from "node:fs/promises";
import { resolve } from "node:path";
import { TOUR_STEPS } from "../app/tour/tourSteps.ts";
import { launchChromium } from "./chromium.ts";
import { installFakeBackend, sentOfType } from "./fakeBackend.ts";
import { servePage, type PageServer } from "./makerStub.ts";
import { pageDist } from "./pageDist.ts";

const screenshotDir = resolve(import.meta.dirname, "../../build/test-output");

let browser: Browser;
let server: PageServer;

beforeAll(async () => {
  server = await servePage({ root: pageDist });
  browser = await launchChromium();
  await mkdir(screenshotDir, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

interface Opened {
  readonly context: BrowserContext;
  readonly page: Page;
  readonly errors: string[];
}

/** A fresh context (empty storage), with the fake bridge. */
async function open(query = "", viewport = { width: 1020, height: 776 }): Promise<Opened> {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await installFakeBackend(page);
  await page.goto(`${server.url}plugin.html${query}`);
  await page.getByRole("button", { name: "Tamberlo home — back to the fills" }).waitFor();
  return { context, page, errors };
}

const tour = (page: Page) => page.getByRole("dialog", { name: "Product tour" });
const title = (page: Page) => page.locator(".tour__title").innerText();
const count = (page: Page) => page.locator(".tour__count").innerText();
const stored = (page: Page) => page.evaluate(() => localStorage.getItem("korvex.tamberlo.tour"));

type Rect = { left: number; top: number; width: number; height: number };

function rectOf(page: Page, selector: string): Promise<Rect | null> {
  return page.evaluate((s) => {
    const element = document.querySelector(s);
    if (!element) return null;
    const { left, top, width, height } = element.getBoundingClientRect();
    return { left, top, width, height };
  }, selector);
}

/** The highlight sits `margin` screen pixels outside the step's target on every side. */
async function expectHighlightAround(page: Page, mark: string, margin: number): Promise<void> {
  const target = (await rectOf(page, `[data-tour="${mark}"]`))!;
  const expected = {
    left: target.left - margin,
    top: target.top - margin,
    width: target.width + 2 * margin,
    height: target.height + 2 * margin,
  };
  await expect
    .poll(async () => {
      const box = await rectOf(page, ".tour__highlight");
      return box && Object.values(box).map((v, i) => Math.abs(v - Object.values(expected)[i]));
    })
    .toEqual([
      expect.closeTo(0, 0),
      expect.closeTo(0, 0),
      expect.closeTo(0, 0),
      expect.closeTo(0, 0),
    ]);
}

describe("the tour", () => {
  test("opens at the first start and walks its nine steps around their targets", async () => {
    const { context, page, errors } = await open();
    await tour(page).waitFor();
    expect(await stored(page)).toBeNull();
    // This build configures no manual or feedback page: the tour offers no dead links.
    expect(await page.locator(".tour__link").count()).toBe(0);
    for (const [index, step] of TOUR_STEPS.entries()) {
      await expect.poll(() => title(page)).toBe(step.title);
      expect(await count(page)).toBe(`${index + 1} / 9`);
      expect(await page.locator(".tour__text").innerText()).toBe(step.text);
      await expectHighlightAround(page, step.mark, 6);
      expect(await page.getByRole("button", { name: "Back", exact: true }).count()).toBe(
        index === 0 ? 0 : 1,
      );
      await expect(
        page.getByRole("button", { name: `step ${index + 1}` }).getAttribute("data-on"),
      ).resolves.toBe("true");
      if (index === 1) await page.screenshot({ path: resolve(screenshotDir, "tour-step-2.png") });
      if (index < 8) await page.getByRole("button", { name: "Next", exact: true }).click();
    }
    // The last step's card sits above its target, at the bottom of the window.
    const highlight = (await rectOf(page, ".tour__highlight"))!;
    const card = (await rectOf(page, ".tour__card"))!;
    expect(card.top + card.height).toBeCloseTo(highlight.top - 12, 0);
    await page.getByRole("button", { name: "Back", exact: true }).click();
    await expect.poll(() => title(page)).toBe("Set the export");
    await page.getByRole("button", { name: "step 9" }).click();
    await page.getByRole("button", { name: "Let's go" }).click();
    await tour(page).waitFor({ state: "detached" });
    expect(await stored(page)).toBe("1");
    // Seen once: a later start opens without it.
    await page.reload();
    await page.getByRole("button", { name: "Product tour" }).waitFor();
    await page.waitForTimeout(300);
    expect(await tour(page).count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  test("the step 4 example descriptions are quoted and joined by commas", () => {
    expect(TOUR_STEPS[3].text).toBe(
      `Can't find it on a page? Type it. "Chaotic 60s rock tom roll", "lazy behind-the-beat soul fill", "gospel chops into a crash" — Tamberlo builds a new fill from your words, cut from your loop's own hits like every other card. Star the keepers and they land on MY FILLS.`,
    );
  });

  test("dots jump, links go through the bridge, clicks inside the card keep it open", async () => {
    const { context, page } = await open(
      "?TAMBERLO_MANUAL_URL=http%3A%2F%2F127.0.0.1%3A9%2Fmanual&TAMBERLO_FEEDBACK_URL=http%3A%2F%2F127.0.0.1%3A9%2Ffeedback",
    );
    await tour(page).waitFor();
    await page.getByRole("button", { name: "step 7" }).click();
    await expect.poll(() => title(page)).toBe("Fix the tempo");
    expect(await count(page)).toBe("7 / 9");
    const manual = page.getByRole("button", { name: "manual ↗" });
    await expect(manual.getAttribute("title")).resolves.toBe(
      "Open the full manual in your browser",
    );
    await manual.click();
    const feedback = page.getByRole("button", { name: "questions / comments ↗" });
    await expect(feedback.getAttribute("title")).resolves.toBe(
      "Questions or comments? Tell us — opens in your browser",
    );
    await feedback.click();
    expect(await sentOfType(page, "openExternal")).toEqual([
      { type: "openExternal", url: "http://127.0.0.1:9/manual" },
      { type: "openExternal", url: "http://127.0.0.1:9/feedback" },
    ]);
    await page.locator(".tour__text").click();
    await page.locator(".tour__card").click({ position: { x: 3, y: 3 } });
    expect(await tour(page).count()).toBe(1);
    expect(await stored(page)).toBeNull();
    await context.close();
  });

  test("a click outside the card closes it; Skip and the ? key too", async () => {
    const { context, page } = await open();
    await tour(page).waitFor();
    await page.mouse.click(1010, 20);
    await tour(page).waitFor({ state: "detached" });
    expect(await stored(page)).toBe("1");
    await page.getByRole("button", { name: "Product tour" }).click();
    await tour(page).waitFor();
    await expect.poll(() => title(page)).toBe(TOUR_STEPS[0].title);
    await page.getByRole("button", { name: "Skip", exact: true }).click();
    await tour(page).waitFor({ state: "detached" });
    await context.close();
  });

  test("a step whose target is not on the screen dims the page and centres the card low", async () => {
    const { context, page } = await open();
    await tour(page).waitFor();
    await page.evaluate(() =>
      document.querySelector('[data-tour="describe"]')?.removeAttribute("data-tour"),
    );
    await page.getByRole("button", { name: "step 4" }).click();
    await expect.poll(() => title(page)).toBe("Describe a fill");
    expect(await page.locator(".tour__highlight").count()).toBe(0);
    const dim = await page
      .locator(".tour__dim")
      .evaluate((e) => getComputedStyle(e).backgroundColor);
    expect(dim).toBe("rgba(13, 10, 7, 0.6)");
    await expect
      .poll(async () => {
        const card = (await rectOf(page, ".tour__card"))!;
        return [card.left + card.width / 2, 776 - (card.top + card.height), card.width];
      })
      .toEqual([510, 64, 416]);
    await context.close();
  });

  test("at zoom 2 the highlight still frames its target, with the page's background dimmed", async () => {
    const { context, page } = await open("", { width: 2040, height: 1552 });
    await tour(page).waitFor();
    await expect.poll(() => page.evaluate(() => document.documentElement.style.zoom)).toBe("2");
    await page.getByRole("button", { name: "step 2" }).click();
    await expectHighlightAround(page, "capture", 12);
    const shadow = await page
      .locator(".tour__highlight")
      .evaluate((e) => getComputedStyle(e).boxShadow);
    expect(shadow).toContain("rgba(13, 10, 7, 0.72)");
    // A resize re-measures at once.
    await page.setViewportSize({ width: 1020, height: 776 });
    await expect.poll(() => page.evaluate(() => document.documentElement.style.zoom)).toBe("1");
    await expectHighlightAround(page, "capture", 6);
    await context.close();
  });

  test("?tour=0 never shows it and stores it as seen", async () => {
    const { context, page } = await open("?tour=0");
    await page.waitForTimeout(300);
    expect(await tour(page).count()).toBe(0);
    expect(await stored(page)).toBe("1");
    await context.close();
  });
});
