/**
 * Helpers for driving the built page's main screen in Chromium: opening it with or without the
 * recording fake bridge, waiting for the phrase and the library, dropping synthesised files on
 * the window, and reading what the screen shows.
 */
import { expect } from "vitest";
import type { Browser, Page } from "playwright-core";
import { writeWav } from "../engine/export/wavWriter.ts";
import { bytesToBase64 } from "../engine/core/base64.ts";
import { syntheticLoop } from "../engine/testing/syntheticLoop.ts";
import { clearSent, deliverNative, installFakeBackend, sentOfType } from "./fakeBackend.ts";

export interface OpenOptions {
  /** Install the recording fake bridge (default true). */
  bridge?: boolean;
  /** Extra query, e.g. "&theme=aurora". */
  query?: string;
  viewport?: { width: number; height: number };
  /** Wait until the whole library is built (default true). */
  waitForLibrary?: boolean;
}

export interface OpenedPage {
  page: Page;
  errors: string[];
}

/** Opens the page without the tour and waits until a phrase is playable. */
export async function openScreen(browser: Browser, url: string, options: OpenOptions = {}) {
  const page = await browser.newPage({
    viewport: options.viewport ?? { width: 1020, height: 810 },
  });
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  if (options.bridge ?? true) await installFakeBackend(page);
  await page.goto(`${url}plugin.html?tour=0${options.query ?? ""}`);
  await playKey(page).waitFor();
  await expect.poll(() => playKey(page).isEnabled(), { timeout: 30_000 }).toBe(true);
  if (options.waitForLibrary ?? true) await libraryBuilt(page);
  return { page, errors };
}

/** The round play key's accessible names: idle, running, armed. */
const PLAY_KEY_NAME = /^(Play the phrase|Stop|Cancel — waiting for the bar)$/;

/** The round play key, whatever its state. */
export function playKey(page: Page) {
  return page.getByRole("button", { name: PLAY_KEY_NAME });
}

export function statusText(page: Page): Promise<string> {
  return page.getByRole("status").innerText();
}

/** Waits until no library build is running and every pad of the page is ready. */
export async function libraryBuilt(page: Page): Promise<void> {
  await expect
    .poll(
      async () =>
        !(await statusText(page)).includes("Building") &&
        (await page.locator('.fp-pad[data-ready="false"]').count()) === 0,
      { timeout: 30_000 },
    )
    .toBe(true);
}

/** Every `zkToNative` type sent since the last clear, in order. */
export async function sentTypes(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    (window.__fakeBackendSent ?? [])
      .filter((message) => message.id === "zkToNative")
      .map((message) => String(message.record.type)),
  );
}

/** Waits until a message of `type` has been sent and answers the last one. */
export async function waitForSent(page: Page, type: string): Promise<Record<string, unknown>> {
  await expect
    .poll(async () => (await sentOfType(page, type)).length, { timeout: 30_000 })
    .toBeGreaterThan(0);
  return (await sentOfType(page, type)).at(-1)!;
}

/** A WAV file of a synthetic groove, as base64. */
export function grooveWav(bpm: number, bars: number, sampleRate = 48000): string {
  return bytesToBase64(writeWav(syntheticLoop({ bpm, bars, sampleRate }).audio, 24));
}

export interface DropFile {
  name: string;
  type: string;
  /** Contents as base64 (empty for a file whose bytes do not matter). */
  base64: string;
}

/**
 * Drags files from outside over the window and drops them (a synthesised DataTransfer). With
 * `downloadUrl` the drag also carries "DownloadURL", as the page's own drags do.
 */
export async function dropFiles(
  page: Page,
  files: DropFile[],
  options: { downloadUrl?: boolean; drop?: boolean } = {},
): Promise<void> {
  await page.evaluate(
    ({ files: list, downloadUrl, drop }) => {
      const data = new DataTransfer();
      for (const file of list) {
        const bytes = Uint8Array.from(atob(file.base64), (c) => c.charCodeAt(0));
        data.items.add(new File([bytes], file.name, { type: file.type }));
      }
      if (downloadUrl) data.setData("DownloadURL", "audio/wav:x.wav:http://127.0.0.1/x.wav");
      const target = document.querySelector(".main-screen") ?? document.body;
      const fire = (type: string) =>
        target.dispatchEvent(
          new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }),
        );
      fire("dragenter");
      fire("dragover");
      if (drop) fire("drop");
    },
    { files, downloadUrl: options.downloadUrl ?? false, drop: options.drop ?? true },
  );
}

/** Answers the page's pending "dragPaths" request with `paths`. */
export async function answerDragPaths(page: Page, paths: string[]): Promise<void> {
  const request = await waitForSent(page, "dragPaths");
  await deliverNative(page, "zkDragPaths", { id: request.id, paths });
}

/** The loop display's title. */
export function loopTitle(page: Page): Promise<string> {
  return page.locator(".loop-display__title").innerText();
}

export { clearSent, deliverNative, sentOfType };
