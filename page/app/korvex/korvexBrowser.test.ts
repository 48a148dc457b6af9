import { describe, expect, test, vi } from "vitest";
import { KorvexBrowser, LIST_FAILED, PACK_FAILED } from "./korvexBrowser.ts";
import { API_BASE_URL } from "../shell/makerAddresses.ts";
import type { KorvexAsset } from "./packDetails.ts";
import type { Release } from "./releaseList.ts";

const GENRE = "Loops and Samples";
const mesa: Release = {
  id: 101,
  slug: "mesa",
  title: "Mesa",
  artist: null,
  genre: GENRE,
  artworkUrlSm: null,
};
const asset = (id: number): KorvexAsset => ({
  id,
  title: `Loop ${id}`,
  filename: `${id}.wav`,
  bpm: null,
  waveform: null,
});

function harness(answers: Record<string, unknown>) {
  const player = { play: vi.fn(() => Promise.resolve()), pause: vi.fn() };
  const takeLoop = vi.fn();
  const browser = new KorvexBrowser({
    fetchJson: async (path) => {
      if (!(path in answers)) throw new Error(`no answer for ${path}`);
      return answers[path];
    },
    player,
    takeLoop,
  });
  return { browser, player, takeLoop };
}

describe("the library browser", () => {
  test("opening lists the offered packs; a failure says so and logs", async () => {
    const { browser } = harness({
      "korvexapi/releases": [{ ...mesa }, { ...mesa, id: 2, title: "MIDI Pack" }],
    });
    await browser.open();
    expect(browser.releases.value?.map((r) => r.id)).toEqual([101]);
    expect(browser.error.value).toBeNull();

    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const failing = harness({ "korvexapi/releases": { message: "maintenance" } });
    await failing.browser.open();
    expect(failing.browser.error.value).toBe(LIST_FAILED);
    expect(warn).toHaveBeenCalledWith("korvex browse failed:", expect.any(Error));
    warn.mockRestore();
  });

  test("a pack opens with its audio loops; loading ends either way", async () => {
    const { browser } = harness({
      "korvexapi/releases/101": { assets: [{ id: 5, type: "audio", filename: "a.wav" }] },
    });
    const opening = browser.openPack(mesa);
    expect(browser.packLoading.value).toBe(true);
    await opening;
    expect(browser.packLoading.value).toBe(false);
    expect(browser.pack.value?.assets.map((a) => a.id)).toEqual([5]);
    browser.closePack();
    expect(browser.pack.value).toBeNull();

    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await browser.openPack({ ...mesa, id: 999 });
    expect(browser.error.value).toBe(PACK_FAILED);
    expect(browser.packLoading.value).toBe(false);
    warn.mockRestore();
  });

  test("a failed pack is kept for Retry, which opens it once it answers; Back clears it", async () => {
    const answers: Record<string, unknown> = {};
    const { browser } = harness(answers);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await browser.openPack(mesa);
    expect([browser.failedPack.value, browser.error.value, browser.pack.value]).toEqual([
      mesa,
      PACK_FAILED,
      null,
    ]);
    browser.closePack();
    expect([browser.failedPack.value, browser.error.value]).toEqual([null, null]);
    await browser.openPack(mesa);
    answers["korvexapi/releases/101"] = { assets: [{ id: 5, type: "audio", filename: "a.wav" }] };
    await browser.retryPack();
    expect([browser.failedPack.value, browser.error.value]).toEqual([null, null]);
    expect(browser.pack.value?.assets.map((a) => a.id)).toEqual([5]);
    warn.mockRestore();
  });

  test("previews switch, pause on a second press, and stop for Fill and on closing", async () => {
    const { browser, player, takeLoop } = harness({});
    browser.togglePreview(asset(1));
    browser.togglePreview(asset(2));
    expect(player.play.mock.calls).toEqual([
      [`${API_BASE_URL}/assets/1/preview-audio`],
      [`${API_BASE_URL}/assets/2/preview-audio`],
    ]);
    expect(browser.previewingId.value).toBe(2);
    browser.togglePreview(asset(2));
    expect(player.pause).toHaveBeenCalledTimes(1);
    expect(browser.previewingId.value).toBeNull();

    browser.togglePreview(asset(3));
    browser.fill(asset(3));
    expect(browser.previewingId.value).toBeNull();
    expect(takeLoop).toHaveBeenCalledWith(asset(3));
    browser.togglePreview(asset(1));
    browser.close();
    expect(browser.previewingId.value).toBeNull();
    expect(player.pause).toHaveBeenCalledTimes(3);
  });

  test("a preview that cannot play clears its mark; an interrupted one does not clear the next", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { browser, player } = harness({});
    player.play.mockImplementationOnce(() => Promise.reject(new Error("AbortError")));
    browser.togglePreview(asset(1));
    browser.togglePreview(asset(2));
    await Promise.resolve();
    await Promise.resolve();
    expect(browser.previewingId.value).toBe(2);
    player.play.mockImplementationOnce(() => Promise.reject(new Error("NotSupportedError")));
    browser.togglePreview(asset(4));
    await vi.waitFor(() => expect(browser.previewingId.value).toBeNull());
    warn.mockRestore();
  });
});
