import { expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { servePageToBrowser } from "./browserPrelude.ts";

let browser: Browser;
let baseUrl: string;

servePageToBrowser((env) => {
  ({ browser, baseUrl } = env);
});

test("the built page opens in Chromium and renders without script errors", async () => {
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(baseUrl + "plugin.html");
  await expect(page.getByRole("heading", { level: 1 }).textContent()).resolves.toBe("Tamberlo");
  expect(errors).toEqual([]);
});
