/**
 * Keys and focus in Chromium, against the built page and the recording fake bridge: after a
 * drop-down choice made with the pointer Space plays again, a drop-down opened from the
 * keyboard keeps its keys, and Escape goes to the innermost thing that uses it (a typed tempo
 * is cancelled without closing the tour).
 */
import { describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { installFakeBackend } from "./fakeBackend.ts";
import { clearSent, openScreen, playKey, sentTypes } from "./mainScreenPage.ts";
import { servePageToBrowser } from "./browserPrelude.ts";

let browser: Browser;
let baseUrl: string;

servePageToBrowser((env) => {
  ({ browser, baseUrl } = env);
});

/** Whether the focus is on the drop-down named `name`. */
function focusedOn(page: Page, name: string): Promise<boolean> {
  return page.evaluate(
    (label) => document.activeElement?.getAttribute("aria-label") === label,
    name,
  );
}

/** Drop-downs of the main screen (a WAV export's settings), by accessible name. */
const DROP_DOWNS: readonly string[] = ["Depth", "Rate"];

describe("Space after a drop-down choice", () => {
  test.each(DROP_DOWNS)(
    "%s chosen with the pointer: the focus goes back to the page and Space plays",
    async (name) => {
      const { page, errors } = await openScreen(browser, baseUrl);
      const select = page.getByRole("combobox", { name });
      await select.dispatchEvent("pointerdown");
      await select.focus();
      await select.selectOption({ index: 0 });
      expect(await focusedOn(page, name)).toBe(false);
      await clearSent(page);
      await page.keyboard.press("Space");
      await page.getByRole("button", { name: "Stop" }).waitFor();
      expect(await sentTypes(page)).toContain("previewPlay");
      expect(errors).toEqual([]);
      await page.close();
    },
  );

  test.each(DROP_DOWNS)(
    "%s opened from the keyboard keeps the focus, and Space stays with it",
    async (name) => {
      const { page } = await openScreen(browser, baseUrl);
      const select = page.getByRole("combobox", { name });
      await select.focus();
      await page.keyboard.press("Shift");
      await select.selectOption({ index: 0 });
      expect(await focusedOn(page, name)).toBe(true);
      await clearSent(page);
      await page.keyboard.press("Space");
      await page.waitForTimeout(200);
      expect(await sentTypes(page)).not.toContain("previewPlay");
      expect(await playKey(page).getAttribute("aria-label")).toBe("Play the phrase");
      await page.close();
    },
  );
});

describe("Escape", () => {
  test("cancels a typed tempo without closing the tour; a second Escape closes the tour", async () => {
    const page = await browser.newPage({ viewport: { width: 1020, height: 776 } });
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await installFakeBackend(page);
    await page.goto(`${baseUrl}plugin.html`);
    const tour = page.getByRole("dialog", { name: "Product tour" });
    await tour.waitFor();
    // The first loop sets the tempo shown: read it once the phrase can play.
    for (let i = 0; i < 200 && !(await playKey(page).isEnabled()); i++)
      await page.waitForTimeout(100);
    const readout = page.getByRole("button", { name: "Set play-at tempo" });
    const before = await readout.innerText();
    await readout.focus();
    await page.keyboard.press("Enter");
    const field = page.getByRole("spinbutton", { name: "Play-at tempo in BPM" });
    await field.waitFor();
    await field.fill("150");
    await page.keyboard.press("Escape");
    await readout.waitFor();
    expect(await readout.innerText()).toBe(before);
    expect(await tour.isVisible()).toBe(true);
    await page.keyboard.press("Escape");
    await tour.waitFor({ state: "detached" });
    expect(errors).toEqual([]);
    await page.close();
  });
});
