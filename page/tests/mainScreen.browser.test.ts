/**
 * The main screen in Chromium, driven as a user would, with the recording fake bridge standing
 * in for the native side (and once without it): loading, tempo, bars, the transport's messages
 * and their order, Space, dropped files, and the page's own audio.
 */
import { describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { answerDragPathsAtOnce } from "./fakeBackend.ts";
import {
  answerDragPaths,
  clearSent,
  deliverNative,
  dropFiles,
  grooveWav,
  libraryBuilt,
  loopTitle,
  openScreen,
  playKey,
  sentOfType,
  sentTypes,
  statusText,
  waitForSent,
} from "./mainScreenPage.ts";
import { servePageToBrowser } from "./browserPrelude.ts";

let browser: Browser;
let baseUrl: string;

servePageToBrowser((env) => {
  ({ browser, baseUrl } = env);
});

const open = (options: Parameters<typeof openScreen>[2] = {}) =>
  openScreen(browser, baseUrl, options);

/** A ready pad other than the selected one. */
function otherPad(page: Page) {
  return page.locator('.fp-pad[data-ready="true"][aria-pressed="false"]').first();
}

/** The audition messages sent since the last clear (a new phrase also sends its export). */
async function previewTypes(page: Page): Promise<string[]> {
  return (await sentTypes(page)).filter((type) => type.startsWith("preview"));
}

async function startPlaying(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Play the phrase" }).click();
  await page.getByRole("button", { name: "Stop" }).waitFor();
}

describe("start and transport", () => {
  test("the voice is loaded with the phrase at start, and the track is muted by default", async () => {
    const { page, errors } = await open({ waitForLibrary: false });
    const buffer = await waitForSent(page, "previewBuffer");
    expect(String(buffer.base64).startsWith("UklGR")).toBe(true); // "RIFF"
    expect(buffer.loopEndSec).toBeGreaterThan(0);
    expect(await sentOfType(page, "previewDuck")).toEqual([{ type: "previewDuck", on: true }]);
    expect(
      await page.getByRole("button", { name: "Mute track" }).getAttribute("aria-pressed"),
    ).toBe("true");
    expect(errors).toEqual([]);
    await page.close();
  });

  test("play and stop: the buffer goes first, the key and its caption follow the state", async () => {
    const { page } = await open();
    await startPlaying(page);
    const types = await sentTypes(page);
    expect(types.indexOf("previewBuffer")).toBeLessThan(types.indexOf("previewPlay"));
    expect(await sentOfType(page, "previewPlay")).toEqual([{ type: "previewPlay", offsetSec: 0 }]);
    expect(await page.locator(".preview-column__state").innerText()).toBe("PLAYING");
    expect(await statusText(page)).toContain("switch pads to hear them in time");
    await clearSent(page);
    await page.getByRole("button", { name: "Stop" }).click();
    expect(await sentTypes(page)).toEqual(["previewStop"]);
    await page.getByRole("button", { name: "Play the phrase" }).waitFor();
    await page.close();
  });

  test("while the host plays the key arms; only the drop-in makes it play; pressing while armed cancels", async () => {
    const { page } = await open();
    await deliverNative(page, "zkFromNative", { hostPlaying: true });
    await page.getByText("Synced to DAW").waitFor();
    expect(await playKey(page).getAttribute("title")).toBe(
      "Play (Space) — starts in sync on the DAW's next bar",
    );
    await clearSent(page);
    await page.getByRole("button", { name: "Play the phrase" }).click();
    const cancel = page.getByRole("button", { name: "Cancel — waiting for the bar" });
    await cancel.waitFor();
    expect(await sentTypes(page)).toEqual(["previewArm"]);
    expect(await playKey(page).getAttribute("data-state")).toBe("armed");
    expect(await page.locator(".preview-column__state").innerText()).toBe("AT THE BAR…");
    // Cancel while armed.
    await cancel.click();
    expect(await sentTypes(page)).toEqual(["previewArm", "previewStop"]);
    await page.getByRole("button", { name: "Play the phrase" }).click();
    await cancel.waitFor();
    await deliverNative(page, "zkFromNative", { previewArmed: true, previewPlaying: false });
    expect(await playKey(page).getAttribute("data-state")).toBe("armed");
    await deliverNative(page, "zkFromNative", { previewArmed: false, previewPlaying: true });
    await page.getByRole("button", { name: "Stop" }).waitFor();
    expect(await page.locator(".preview-column__state").innerText()).toBe("PLAYING");
    await page.close();
  });

  test("switching pads while running sends the buffer, then starts again at the playhead (on a bar line while the host plays)", async () => {
    const { page } = await open();
    await startPlaying(page);
    await page.waitForTimeout(700);
    await clearSent(page);
    await otherPad(page).click();
    await expect.poll(() => previewTypes(page)).toEqual(["previewBuffer", "previewPlay"]);
    const [play] = await sentOfType(page, "previewPlay");
    expect(play.offsetSec).toBeGreaterThan(0.4);
    // With the host playing the switch re-arms on the phrase's next bar line (where the host's
    // next bar falls), which may wrap to the phrase's start.
    await deliverNative(page, "zkFromNative", { hostPlaying: true });
    await page.waitForTimeout(300);
    await clearSent(page);
    await otherPad(page).click();
    await expect.poll(() => previewTypes(page)).toEqual(["previewBuffer", "previewArm"]);
    const [buffer] = await sentOfType(page, "previewBuffer");
    const [arm] = await sentOfType(page, "previewArm");
    const bar = Number(buffer.loopEndSec) / 2;
    const fromBar = Number(arm.offsetSec) % bar;
    expect(Math.min(fromBar, bar - fromBar)).toBeLessThan(1e-6);
    await page.close();
  });

  test("a click on the phrase seeks; while running the audition restarts there", async () => {
    const { page } = await open();
    const phrase = page.getByRole("group", { name: "Phrase" });
    const box = (await phrase.boundingBox())!;
    const loopEndSec = Number((await waitForSent(page, "previewBuffer")).loopEndSec);
    await startPlaying(page);
    await clearSent(page);
    await page.mouse.click(box.x + box.width * 0.25, box.y + box.height * 0.6);
    const [play] = await sentOfType(page, "previewPlay");
    expect(play.offsetSec).toBeCloseTo(loopEndSec * 0.25, 1);
    await page.close();
  });

  test("a fill alone: the phrase stops, the shot plays from the fill start, its pad pulses until it ends", async () => {
    const { page } = await open();
    await clearSent(page);
    const pad = otherPad(page);
    const id = await pad.getAttribute("aria-label");
    await pad.dblclick();
    const shot = await waitForSent(page, "previewShot");
    const types = await sentTypes(page);
    expect(types.lastIndexOf("previewStop")).toBeLessThan(types.indexOf("previewShot"));
    expect(String(shot.base64).startsWith("UklGR")).toBe(true);
    expect(shot.fromSec).toBeGreaterThanOrEqual(0);
    const alone = page.getByRole("button", { name: id! });
    expect(await alone.getAttribute("data-alone")).toBe("true");
    await deliverNative(page, "zkFromNative", { previewEnded: 4 }); // primes the count
    expect(await alone.getAttribute("data-alone")).toBe("true");
    await deliverNative(page, "zkFromNative", { previewEnded: 5 });
    await expect.poll(() => alone.getAttribute("data-alone")).toBe("false");
    await page.close();
  });

  test("Mute track sends its state and stores it", async () => {
    const { page } = await open();
    await clearSent(page);
    await page.getByRole("button", { name: "Mute track" }).click();
    expect(await sentOfType(page, "previewDuck")).toEqual([{ type: "previewDuck", on: false }]);
    expect(await page.evaluate(() => localStorage.getItem("tamberlo-duck"))).toBe("0");
    await page.close();
  });

  test("re-choosing the starter last handled changes nothing and does not stop the audition", async () => {
    const { page } = await open();
    await startPlaying(page);
    const title = await loopTitle(page);
    await clearSent(page);
    await page.getByRole("combobox", { name: "Choose a loop" }).selectOption({ index: 1 });
    await page.waitForTimeout(1500);
    expect(await sentTypes(page)).toEqual([]);
    expect(await loopTitle(page)).toBe(title);
    expect(await page.getByRole("combobox", { name: "Choose a loop" }).inputValue()).toBe("");
    await page.getByRole("button", { name: "Stop" }).waitFor();
    await page.close();
  });
});

describe("Space", () => {
  test("toggles the audition, and no other Space handler of the page sees it", async () => {
    const { page } = await open();
    await page.evaluate(() => {
      (window as unknown as { spaces: number }).spaces = 0;
      document.addEventListener("keydown", (event) => {
        if (event.code === "Space") (window as unknown as { spaces: number }).spaces++;
      });
    });
    await clearSent(page);
    await page.keyboard.press("Space");
    await page.getByRole("button", { name: "Stop" }).waitFor();
    await page.keyboard.press("Shift+Space");
    await page.getByRole("button", { name: "Play the phrase" }).waitFor();
    expect(await sentTypes(page)).toEqual(["previewPlay", "previewStop"]);
    expect(await page.evaluate(() => (window as unknown as { spaces: number }).spaces)).toBe(0);
    await page.close();
  });

  test("is left to fields: typed into the tempo field it plays nothing", async () => {
    const { page } = await open();
    await page.getByRole("button", { name: "Set play-at tempo" }).click();
    const field = page.getByRole("spinbutton", { name: "Play-at tempo in BPM" });
    await field.waitFor();
    await clearSent(page);
    await field.press("Space");
    await page.waitForTimeout(200);
    expect(await sentTypes(page)).toEqual([]);
    await field.press("Escape");
    await page.getByRole("button", { name: "Set play-at tempo" }).waitFor();
    await page.close();
  });
});

describe("tempo and bars", () => {
  /** Types a tempo into the play-at field and applies it with Enter. */
  async function typePlayAt(page: Page, text: string) {
    await page.getByRole("button", { name: "Set play-at tempo" }).click();
    const field = page.getByRole("spinbutton", { name: "Play-at tempo in BPM" });
    await field.fill(text);
    await field.press("Enter");
  }

  /** Answers the pending native stretch: with `base64`, else with an error (the page stretches). */
  async function answerStretch(page: Page, base64?: string) {
    const request = await waitForSent(page, "stretchAudio");
    await deliverNative(
      page,
      "zkStretchResult",
      base64 ? { reqId: request.reqId, base64 } : { reqId: request.reqId, error: "bad request" },
    );
    return request;
  }

  test("typing near the loop tempo clears the play-at tempo; any typed value turns Host off", async () => {
    const { page } = await open();
    const readout = page.getByRole("button", { name: "Set play-at tempo" });
    const loopBpm = Number(await readout.innerText());
    await deliverNative(page, "zkFromNative", { hostBpm: loopBpm });
    const host = page.getByRole("button", { name: "Host" });
    await expect.poll(() => host.getAttribute("data-on")).toBe("true");
    expect(await page.locator(".host-well__bpm").innerText()).toBe(loopBpm.toFixed(2));
    await typePlayAt(page, (loopBpm + 0.03).toFixed(2));
    expect(await host.getAttribute("data-on")).toBe("false");
    expect(await readout.innerText()).toBe(loopBpm.toFixed(1));
    await page.getByRole("button", { name: "fix" }).waitFor();
    await clearSent(page);
    // A real change: the native stretch is asked first; when it fails the page stretches itself.
    await typePlayAt(page, "120");
    expect(await readout.innerText()).toBe("120.0");
    const request = await answerStretch(page);
    expect(request.ratio).toBeCloseTo(120 / loopBpm, 6);
    const buffer = await waitForSent(page, "previewBuffer");
    expect(buffer.loopEndSec).toBeCloseTo(4, 3);
    await page.getByRole("button", { name: "reset" }).click();
    expect(await readout.innerText()).toBe(loopBpm.toFixed(1));
    await page.close();
  });

  test("the native stretch's answer becomes the working buffer", async () => {
    const { page } = await open();
    await clearSent(page);
    await typePlayAt(page, "110");
    await page.getByText("Stretching…").first().waitFor();
    await answerStretch(page, grooveWav(110, 3));
    await expect.poll(() => page.locator(".bar-picker__readout .fp-lcd").innerText()).toBe("1 / 3");
    const buffer = await waitForSent(page, "previewBuffer");
    expect(buffer.loopEndSec).toBeCloseTo(480 / 110, 3);
    await page.close();
  });

  test("a four-bar loop at 100 BPM: 1 / 4 with bars 1 to 4 to choose; a new tempo goes back to bar 1", async () => {
    const { page } = await open();
    await dropFiles(page, [
      { name: "groove 100bpm.wav", type: "audio/wav", base64: grooveWav(100, 4) },
    ]);
    await answerDragPaths(page, []);
    await expect.poll(() => loopTitle(page)).toBe("groove 100bpm.wav");
    const readout = page.locator(".bar-picker__readout .fp-lcd");
    await expect.poll(() => readout.innerText()).toBe("1 / 4");
    expect(await page.locator(".loop-display__sub").innerText()).toBe("YOUR FILE · 4 BARS");
    const which = page.getByRole("combobox", { name: "Which bar" });
    expect(await which.locator("option").allInnerTexts()).toEqual([
      "Bar 1",
      "Bar 2",
      "Bar 3",
      "Bar 4",
    ]);
    expect(await page.getByRole("button", { name: "Previous bar" }).isDisabled()).toBe(true);
    await libraryBuilt(page);
    await clearSent(page);
    await which.selectOption("2");
    await expect.poll(() => readout.innerText()).toBe("3 / 4");
    await waitForSent(page, "previewBuffer");
    await page.getByTitle("Play at half tempo").click();
    await answerStretch(page);
    await expect.poll(() => readout.innerText(), { timeout: 30_000 }).toBe("1 / 4");
    await page.close();
  });
});

describe("dropping files", () => {
  test("a drag from outside shows the overlay until it leaves; the page's own drags do not", async () => {
    const { page } = await open();
    await dropFiles(page, [{ name: "a.wav", type: "audio/wav", base64: "" }], { drop: false });
    const overlay = page.getByRole("dialog", { name: "Drop your loop" });
    await overlay.waitFor();
    expect(await overlay.innerText()).toContain("Tamberlo will build 90 fills out of it");
    expect(await page.getByRole("button", { name: "Drop drum loop" }).getAttribute("data-on")).toBe(
      "true",
    );
    await page.evaluate(() =>
      window.dispatchEvent(new DragEvent("dragleave", { bubbles: true, relatedTarget: null })),
    );
    await overlay.waitFor({ state: "detached" });
    await dropFiles(page, [{ name: "a.wav", type: "audio/wav", base64: "" }], {
      drop: false,
      downloadUrl: true,
    });
    await page.waitForTimeout(100);
    expect(await overlay.count()).toBe(0);
    await page.close();
  });

  test("a .mid dropped with a .wav loads the .wav; alone it is refused with the MIDI message", async () => {
    const { page } = await open();
    await dropFiles(page, [
      { name: "beat.mid", type: "audio/midi", base64: "TVRoZA==" },
      { name: "fill take 120bpm.wav", type: "audio/wav", base64: grooveWav(120, 1) },
    ]);
    await answerDragPaths(page, []);
    await expect.poll(() => loopTitle(page)).toBe("fill take 120bpm.wav");
    await dropFiles(page, [{ name: "beat.mid", type: "audio/midi", base64: "TVRoZA==" }]);
    await expect
      .poll(() => statusText(page))
      .toBe(
        "Tamberlo needs audio, not MIDI — every fill is cut from the loop's own hits. Drop a bounce of that part instead.",
      );
    await dropFiles(page, [{ name: "notes.txt", type: "text/plain", base64: "aGk=" }]);
    await expect
      .poll(() => statusText(page))
      .toBe("Drop an audio file (wav, aiff, mp3, m4a, flac…).");
    expect(await loopTitle(page)).toBe("fill take 120bpm.wav");
    await page.close();
  });

  test("a dropped file is read through the native side when it names the file's path", async () => {
    const { page } = await open();
    await answerDragPathsAtOnce(page, ["/home/me/loops/kit 100bpm.wav"]);
    await dropFiles(page, [
      { name: "kit 100bpm.wav", type: "audio/wav", base64: grooveWav(100, 1) },
    ]);
    const read = await waitForSent(page, "readSample");
    expect(read.path).toBe("/home/me/loops/kit 100bpm.wav");
    await deliverNative(page, "zkSampleData", { id: read.id, base64: grooveWav(100, 2) });
    await expect.poll(() => loopTitle(page)).toBe("kit 100bpm.wav");
    await expect.poll(() => page.locator(".bar-picker__readout .fp-lcd").innerText()).toBe("1 / 2");
    await page.close();
  });

  test("without an answer to the path request the dropped file itself loads after 1.5 s", async () => {
    const { page } = await open();
    await dropFiles(page, [
      { name: "quiet 90bpm.wav", type: "audio/wav", base64: grooveWav(90, 1) },
    ]);
    await waitForSent(page, "dragPaths");
    await expect.poll(() => loopTitle(page), { timeout: 10_000 }).toBe("quiet 90bpm.wav");
    expect(await sentOfType(page, "readSample")).toEqual([]);
    await page.close();
  });

  test("an undecodable file shows the decode message and the previous loop stays", async () => {
    const { page } = await open();
    const title = await loopTitle(page);
    await dropFiles(page, [{ name: "broken.wav", type: "audio/wav", base64: "UklGRgAAAABXQVZF" }]);
    await answerDragPaths(page, []);
    await expect.poll(() => statusText(page)).toBe("Couldn't decode that file.");
    expect(await loopTitle(page)).toBe(title);
    await page.close();
  });

  test("trying to drag the phrase explains where exports are dragged from", async () => {
    const { page } = await open();
    await page.getByRole("group", { name: "Phrase" }).dispatchEvent("dragstart", {
      dataTransfer: await page.evaluateHandle(() => new DataTransfer()),
    });
    await page
      .getByText("To drag into your DAW, grab the gold strip at the very bottom ↓")
      .waitFor();
    await page.close();
  });
});

describe("without the native bridge", () => {
  test("the page plays with its own audio: no preview controls, the playhead moves", async () => {
    const { page, errors } = await open({ bridge: false });
    expect(await page.evaluate(() => window.korvexDesktop?.preview === undefined)).toBe(true);
    expect(await page.getByRole("button", { name: "Mute track" }).count()).toBe(0);
    await page.keyboard.press("Space");
    await page.getByRole("button", { name: "Stop" }).waitFor();
    // The playhead is placed by a translation in pixels.
    const left = () =>
      page
        .locator(".phrase-view__playhead")
        .evaluate((element) =>
          parseFloat((element as HTMLElement).style.transform.replace("translateX(", "")),
        );
    const first = await left();
    await expect.poll(left, { timeout: 5000 }).toBeGreaterThan(first);
    // A fill alone plays once and clears its mark when it ends.
    const pad = otherPad(page);
    await pad.dblclick();
    await page.getByRole("button", { name: "Play the phrase" }).waitFor();
    const alone = page.locator('.fp-pad[data-alone="true"]');
    await expect.poll(() => alone.count()).toBe(1);
    await expect.poll(() => alone.count(), { timeout: 15_000 }).toBe(0);
    expect(errors).toEqual([]);
    await page.close();
  });
});
