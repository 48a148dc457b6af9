import { afterAll, beforeAll, expect, test } from "vitest";
import type { Browser } from "playwright-core";
import type { Server } from "node:http";
import { launchChromium } from "./chromium.ts";
import { pageDist } from "./pageDist.ts";
import { serveFolder } from "./staticServer.ts";

let browser: Browser;
let server: Server;
let baseUrl: string;

beforeAll(async () => {
  ({ server, url: baseUrl } = await serveFolder(pageDist));
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  server?.close();
});

test("the built page opens in Chromium and renders without script errors", async () => {
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(baseUrl + "plugin.html");
  await expect(page.locator("h1").textContent()).resolves.toBe("Tamberlo");
  expect(errors).toEqual([]);
});
