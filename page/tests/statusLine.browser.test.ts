/**
 * Status-line lifetimes in Chromium, against the built page and the recording fake bridge: a
 * failed save's warning stays through a new loop (it is not a load error) and ends at the next
 * save.
 */
import { expect, test } from "vitest";
import type { Browser } from "playwright-core";
import {
  answerDragPaths,
  deliverNative,
  dropFiles,
  grooveWav,
  loopTitle,
  openScreen,
  statusText,
} from "./mainScreenPage.ts";
import { servePageToBrowser } from "./browserPrelude.ts";

let browser: Browser;
let baseUrl: string;

servePageToBrowser((env) => {
  ({ browser, baseUrl } = env);
});

test("a failed save's warning outlives a new loop and ends at the next save", async () => {
  const { page, errors } = await openScreen(browser, baseUrl);
  const save = page.getByRole("button", { name: /^Saved?$/ });
  await save.click();
  await deliverNative(page, "zkSaved", { ok: false, filename: "x.wav", path: "/nowhere/x.wav" });
  await expect.poll(() => statusText(page)).toBe("Couldn't save x.wav.");
  await dropFiles(page, [
    { name: "groove 100bpm.wav", type: "audio/wav", base64: grooveWav(100, 2) },
  ]);
  await answerDragPaths(page, []);
  await expect.poll(() => loopTitle(page)).toBe("groove 100bpm.wav");
  await expect.poll(() => statusText(page), { timeout: 30_000 }).toBe("Couldn't save x.wav.");
  await save.click();
  await expect.poll(() => statusText(page)).not.toContain("Couldn't save");
  expect(errors).toEqual([]);
  await page.close();
});
