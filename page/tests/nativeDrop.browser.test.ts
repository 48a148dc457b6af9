/**
 * Files dropped onto the plugin window reach the page through the native side, not as browser
 * drag events: the fake bridge delivers `zkFileDrag` steps and answers "dragPaths" and
 * "readSample" as the native side would.
 */
import { describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { answerDragPathsAtOnce } from "./fakeBackend.ts";
import {
  deliverNative,
  grooveWav,
  loopTitle,
  openScreen,
  sentOfType,
  statusText,
  waitForSent,
} from "./mainScreenPage.ts";
import { servePageToBrowser } from "./browserPrelude.ts";

let browser: Browser;
let baseUrl: string;

servePageToBrowser((env) => {
  ({ browser, baseUrl } = env);
});

const overlay = (page: Page) => page.getByRole("dialog", { name: "Drop your loop" });

describe("files dropped onto the native window", () => {
  test("the overlay follows the drag and the dropped loop is read by path and loads", async () => {
    const { page } = await openScreen(browser, baseUrl);
    await answerDragPathsAtOnce(page, ["/home/me/loops/beat.mid", "/home/me/loops/kit 100bpm.wav"]);
    await deliverNative(page, "zkFileDrag", { phase: "enter" });
    await overlay(page).waitFor();
    await deliverNative(page, "zkFileDrag", { phase: "move" });
    await deliverNative(page, "zkFileDrag", { phase: "leave" });
    await overlay(page).waitFor({ state: "detached" });

    await deliverNative(page, "zkFileDrag", { phase: "enter" });
    await overlay(page).waitFor();
    await deliverNative(page, "zkFileDrag", {
      phase: "drop",
      names: ["beat.mid", "kit 100bpm.wav"],
    });
    await overlay(page).waitFor({ state: "detached" });

    const reads = await waitForSent(page, "readSample");
    expect(reads.path).toBe("/home/me/loops/kit 100bpm.wav");
    await deliverNative(page, "zkSampleData", { id: reads.id, base64: grooveWav(100, 2) });
    await expect.poll(() => loopTitle(page)).toBe("kit 100bpm.wav");
    await expect.poll(() => page.locator(".bar-picker__readout .fp-lcd").innerText()).toBe("1 / 2");
    expect(await sentOfType(page, "readSample")).toHaveLength(1);
    await page.close();
  });

  test("a dropped .mid alone is refused with the MIDI message and nothing is read", async () => {
    const { page } = await openScreen(browser, baseUrl);
    const title = await loopTitle(page);
    await deliverNative(page, "zkFileDrag", { phase: "enter" });
    await deliverNative(page, "zkFileDrag", { phase: "drop", names: ["beat.mid"] });
    await expect
      .poll(() => statusText(page))
      .toBe(
        "Tamberlo needs audio, not MIDI — every fill is cut from the loop's own hits. Drop a bounce of that part instead.",
      );
    expect(await sentOfType(page, "dragPaths")).toEqual([]);
    expect(await loopTitle(page)).toBe(title);
    await page.close();
  });

  test("a drop whose file cannot be read leaves the loop and says it could not decode", async () => {
    const { page } = await openScreen(browser, baseUrl);
    const title = await loopTitle(page);
    await answerDragPathsAtOnce(page, ["/tmp/gone.wav"]);
    await deliverNative(page, "zkFileDrag", { phase: "drop", names: ["gone.wav"] });
    const read = await waitForSent(page, "readSample");
    await deliverNative(page, "zkSampleData", { id: read.id, error: "not found" });
    await expect.poll(() => statusText(page)).toBe("Couldn't decode that file.");
    expect(await loopTitle(page)).toBe(title);
    await page.close();
  });
});
