/**
 * Screenshots of the main screen in every offered theme, at the design size and at twice it
 * (the page zooms to 2), kept in build/test-output/ for a person to look at. The test checks
 * only that the screen fills the window at both sizes without script errors.
 */
import { beforeAll, expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { mkdirSync } from "node:fs";
import { resolve } from "node:path";
import { openScreen } from "./mainScreenPage.ts";
import { servePageToBrowser } from "./browserPrelude.ts";

const outputDir = resolve(import.meta.dirname, "../../build/test-output");
const THEMES = ["dark", "aurora", "cool-light", "crimson"] as const;
const SIZES = [
  { width: 1020, height: 810 },
  { width: 2040, height: 1620 },
];

let browser: Browser;
let baseUrl: string;

servePageToBrowser((env) => {
  ({ browser, baseUrl } = env);
});

beforeAll(async () => {
  mkdirSync(outputDir, { recursive: true });
});

test.each(THEMES)("the main screen in the %s theme", async (theme) => {
  for (const viewport of SIZES) {
    const { page, errors } = await openScreen(browser, baseUrl, {
      query: `&theme=${theme}`,
      viewport,
    });
    // Let the fonts settle and the pads finish their first paint.
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: `${outputDir}/main-screen-${theme}-${viewport.width}.png` });
    const box = await page.locator(".main-screen").boundingBox();
    expect(box?.width).toBeGreaterThan(viewport.width - 2);
    expect(errors).toEqual([]);
    await page.close();
  }
});
