/**
 * The output level in Chromium, driven as a user would through the built page and the
 * recording fake bridge: the fader's keys, wheel, double-click and drags on the real control,
 * the gain sent as "previewGain", the lane keys, drawing and recording the lane, a fill heard
 * alone moving the meters under the lane, and the status texts. Screenshots of the output
 * section, a VU face and the lane over the phrase view go to build/test-output/.
 */
import { beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { mkdirSync } from "node:fs";
import { resolve } from "node:path";
import { dbToFader, faderToGain, UNITY_POSITION } from "../app/output/levelScale.ts";
import {
  ARMED_IDLE_TEXT,
  ARMED_RUNNING_TEXT,
  DRAW_MODE_TEXT,
  RECORDING_TEXT,
} from "../app/automation/laneTexts.ts";
import { installFakeBackend } from "./fakeBackend.ts";
import { clearSent, openScreen, playKey, sentOfType, statusText } from "./mainScreenPage.ts";
import { servePageToBrowser } from "./browserPrelude.ts";

const outputDir = resolve(import.meta.dirname, "../../build/test-output");

let browser: Browser;
let baseUrl: string;

servePageToBrowser((env) => {
  ({ browser, baseUrl } = env);
});

beforeAll(async () => {
  mkdirSync(outputDir, { recursive: true });
});

/** Opens the screen; a control that never becomes actionable fails within 15 s, by name. */
async function open(options: Parameters<typeof openScreen>[2] = {}) {
  const opened = await openScreen(browser, baseUrl, options);
  opened.page.setDefaultTimeout(15_000);
  return opened;
}

function slider(page: Page) {
  return page.getByRole("slider", { name: "Output level" });
}

function valueText(page: Page): Promise<string | null> {
  return slider(page).getAttribute("aria-valuetext");
}

function laneKey(page: Page, name: "Rec" | "Draw" | "Read" | "Clear") {
  return page.getByRole("group", { name: "Level automation" }).getByRole("button", { name });
}

async function gainsSent(page: Page): Promise<number[]> {
  return (await sentOfType(page, "previewGain")).map((record) => Number(record.gain));
}

function storedLevel(page: Page): Promise<string | null> {
  return page.evaluate(() => localStorage.getItem("tamberlo-out-level"));
}

/** Frames for the meter loop to run (a few animation frames). */
function frames(page: Page, count = 4): Promise<void> {
  return page.evaluate(
    (n) =>
      new Promise<void>((done) => {
        let left = n;
        const step = () => (--left <= 0 ? done() : requestAnimationFrame(step));
        requestAnimationFrame(step);
      }),
    count,
  );
}

/** Draws a flat lane at fader `value` across the whole waveform area (Draw must be on). */
async function drawFlatLane(page: Page, value: number): Promise<void> {
  const box = (await page.locator(".lane-overlay__canvas").boundingBox())!;
  const y = box.y + (1 - value) * box.height;
  await page.mouse.move(box.x + 1, y);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width - 1, y, { steps: 24 });
  await page.mouse.up();
}

/** The needle's angle on a VU face, degrees. */
async function needleAngle(page: Page, channel: 0 | 1): Promise<number> {
  const transform = await page
    .locator(".zkvu-needle")
    .nth(channel)
    .evaluate((e) => (e as SVGElement).style.transform);
  return Number(/rotate\(([-\d.]+)deg/.exec(transform)?.[1] ?? -52);
}

async function startPlaying(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Play the phrase" }).click();
  await page.getByRole("button", { name: "Stop" }).waitFor();
}

describe("the fader", () => {
  test("is a slider from −60 to 6 dB at 0 dB, titled, and sends its gain on the first frame", async () => {
    const { page, errors } = await open({ waitForLibrary: false });
    const control = slider(page);
    expect(await control.getAttribute("aria-valuemin")).toBe("-60");
    expect(await control.getAttribute("aria-valuemax")).toBe("6");
    expect(await control.getAttribute("aria-valuenow")).toBe("0");
    expect(await valueText(page)).toBe("0.0 dB");
    expect(await control.getAttribute("title")).toBe(
      "Output level · double-click for 0 dB · Shift drags fine",
    );
    expect(await page.locator(".output-section__readout").innerText()).toBe("0.0 dB");
    await frames(page, 10);
    expect(await gainsSent(page)).toEqual([1]);
    expect(errors).toEqual([]);
    await page.close();
  });

  test("keys step 0.5 dB (0.1 with Shift), Home and End go to the ends; each change is stored", async () => {
    const { page } = await open({ waitForLibrary: false });
    await slider(page).focus();
    const steps: [string, string][] = [
      ["ArrowRight", "+0.5 dB"],
      ["ArrowUp", "+1.0 dB"],
      ["Shift+ArrowLeft", "+0.9 dB"],
      ["ArrowDown", "+0.4 dB"],
      ["Home", "−∞ dB"],
      ["ArrowUp", "−60.5 dB"],
      ["End", "+6.0 dB"],
      ["ArrowRight", "+6.0 dB"],
    ];
    for (const [key, text] of steps) {
      await page.keyboard.press(key);
      await expect.poll(() => valueText(page), { message: key }).toBe(text);
    }
    expect(await storedLevel(page)).toBe("1");
    await page.keyboard.press("Home");
    await expect.poll(() => slider(page).getAttribute("aria-valuenow")).toBe("-60");
    expect(await page.locator(".output-section__readout").innerText()).toBe("−∞ dB");
    await frames(page);
    expect((await gainsSent(page)).at(-1)).toBe(0);
    await page.close();
  });

  test("the wheel steps by the larger axis; a double-click returns to 0 dB", async () => {
    const { page } = await open({ waitForLibrary: false });
    await slider(page).hover();
    await page.mouse.wheel(0, -100);
    await expect.poll(() => valueText(page)).toBe("+0.5 dB");
    await page.mouse.wheel(0, 100);
    await page.mouse.wheel(0, 100);
    await expect.poll(() => valueText(page)).toBe("−0.5 dB");
    await page.mouse.wheel(40, -10); // horizontal wins: up
    await expect.poll(() => valueText(page)).toBe("0.0 dB");
    await page.keyboard.down("Shift");
    await page.mouse.wheel(30, 0);
    await page.keyboard.up("Shift");
    await expect.poll(() => valueText(page)).toBe("+0.1 dB");
    await slider(page).dblclick();
    expect(await valueText(page)).toBe("0.0 dB");
    expect(Number(await storedLevel(page))).toBe(UNITY_POSITION);
    await page.close();
  });

  test("a press on the track jumps there, on the cap it does not; drags follow, finer with Shift", async () => {
    const { page } = await open({ waitForLibrary: false });
    const box = (await slider(page).boundingBox())!;
    const y = box.y + box.height / 2;
    const at = (fraction: number) => box.x + fraction * box.width;
    const position = async () => Number(await storedLevel(page));

    await page.mouse.move(at(0.36), y);
    await page.mouse.down();
    expect(await position()).toBeCloseTo(0.36, 2);
    expect(await valueText(page)).toMatch(/^−20\.\d dB$/);
    // The whole window shows the resize cursor while dragging.
    expect(await page.evaluate(() => getComputedStyle(document.body).cursor)).toBe("ew-resize");
    await page.mouse.move(at(0.46), y, { steps: 5 });
    expect(await position()).toBeCloseTo(0.46, 2);
    await page.keyboard.down("Shift");
    await page.mouse.move(at(0.56), y, { steps: 5 });
    await page.keyboard.up("Shift");
    expect(await position()).toBeCloseTo(0.48, 2);
    await page.mouse.up();
    expect(await page.evaluate(() => getComputedStyle(document.body).cursor)).not.toBe("ew-resize");

    // The cap sits at 0.48: pressed 5 px right of its centre it does not jump.
    const cap = (await page.locator(".output-fader__cap").boundingBox())!;
    await page.mouse.move(cap.x + cap.width / 2 + 5, y);
    await page.mouse.down();
    expect(await position()).toBeCloseTo(0.48, 2);
    await page.mouse.move(cap.x + cap.width / 2 + 5 + box.width * 0.3, y, { steps: 6 });
    await page.mouse.up();
    expect(await position()).toBeCloseTo(0.78, 2);
    expect(await valueText(page)).toMatch(/^[−+]?0\.\d dB$/);
    await page.close();
  });

  test("the gain goes out only when it changes, with the fader's linear gain", async () => {
    const { page } = await open({ waitForLibrary: false });
    await frames(page, 6);
    await clearSent(page);
    await slider(page).focus();
    for (const key of ["ArrowDown", "ArrowDown", "Shift+ArrowUp"]) {
      await page.keyboard.press(key);
      await frames(page, 3);
    }
    await frames(page, 20); // nothing changes: nothing more is sent
    const gains = await gainsSent(page);
    expect(gains).toHaveLength(3);
    [-0.5, -1, -0.9].forEach((db, i) => expect(gains[i]).toBeCloseTo(Math.pow(10, db / 20), 4));
    await page.close();
  });

  test("a stored level is read back at start (clamped), and an unreadable one is unity", async () => {
    const { page } = await open({ waitForLibrary: false });
    for (const [stored, text] of [
      ["0.36", "−20.0 dB"],
      ["7", "+6.0 dB"],
      ["loud", "0.0 dB"],
    ]) {
      await page.evaluate((value) => localStorage.setItem("tamberlo-out-level", value), stored);
      await page.reload();
      await slider(page).waitFor();
      expect(await valueText(page), stored).toBe(text);
    }
    await page.close();
  });
});

describe("the lane", () => {
  test("the keys: Read and Clear need a lane; drawing makes one and turns Read on; Clear removes it", async () => {
    const { page } = await open();
    const phrase = page.getByRole("group", { name: "Phrase" });
    expect(await laneKey(page, "Read").isDisabled()).toBe(true);
    expect(await laneKey(page, "Clear").isDisabled()).toBe(true);
    expect(await laneKey(page, "Rec").getAttribute("title")).toBe(
      "Arm, then hold the OUTPUT fader and move it while the phrase plays — the moves are recorded",
    );
    await startPlaying(page);
    await clearSent(page);
    await laneKey(page, "Draw").click();
    expect(await laneKey(page, "Draw").getAttribute("aria-pressed")).toBe("true");
    expect(await phrase.getAttribute("draggable")).toBe("false");
    expect(await page.locator(".lane-overlay").evaluate((e) => getComputedStyle(e).cursor)).toBe(
      "crosshair",
    );
    expect(await statusText(page)).toBe(DRAW_MODE_TEXT);
    await drawFlatLane(page, dbToFader(-10));
    // Clicks on the keys and strokes in draw mode never seek.
    expect(await sentOfType(page, "previewPlay")).toEqual([]);
    expect(await laneKey(page, "Read").isEnabled()).toBe(true);
    expect(await laneKey(page, "Read").getAttribute("aria-pressed")).toBe("true");
    await expect
      .poll(async () => (await gainsSent(page)).at(-1)!)
      .toBeCloseTo(faderToGain(dbToFader(-10)), 2);
    expect(await valueText(page)).toMatch(/^−(9\.\d|10\.\d) dB$/);
    await page.screenshot({
      path: `${outputDir}/output-lane-phrase.png`,
      clip: (await page.locator(".main-screen__transport").boundingBox())!,
    });

    // Read off: the fader shows its own position again and the gain is the fader's.
    await laneKey(page, "Read").click();
    expect(await laneKey(page, "Read").getAttribute("aria-pressed")).toBe("false");
    await expect.poll(() => valueText(page)).toBe("0.0 dB");
    await expect.poll(async () => (await gainsSent(page)).at(-1)).toBe(1);
    await page.screenshot({
      path: `${outputDir}/output-lane-read-off.png`,
      clip: (await phrase.boundingBox())!,
    });
    await laneKey(page, "Clear").click();
    expect(await laneKey(page, "Read").isDisabled()).toBe(true);
    expect(await laneKey(page, "Clear").isDisabled()).toBe(true);
    await laneKey(page, "Draw").click();
    expect(await phrase.getAttribute("draggable")).toBe("true");
    expect(await sentOfType(page, "previewPlay")).toEqual([]);
    await page.close();
  });

  test("recording: armed texts, writing while the held fader moves over the running phrase, and grabbing continues from the lane", async () => {
    const { page } = await open();
    await laneKey(page, "Rec").click();
    expect(await laneKey(page, "Rec").getAttribute("aria-pressed")).toBe("true");
    expect(await page.locator(".lane-keys__lamp").getAttribute("data-pulse")).toBe("true");
    expect(await statusText(page)).toBe(ARMED_IDLE_TEXT);
    await startPlaying(page);
    expect(await statusText(page)).toBe(ARMED_RUNNING_TEXT);
    expect(await page.locator(".lane-keys__lamp").getAttribute("data-pulse")).toBe("false");

    // Hold the fader at −20 dB for a whole pass and more: every slot is written.
    const box = (await slider(page).boundingBox())!;
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + dbToFader(-20) * box.width, y);
    await page.mouse.down();
    await expect.poll(() => statusText(page)).toBe(RECORDING_TEXT);
    expect(await page.locator(".output-section__readout").getAttribute("data-writing")).toBe(
      "true",
    );
    await page.screenshot({
      path: `${outputDir}/output-recording.png`,
      clip: (await page.locator(".main-screen__transport").boundingBox())!,
    });
    const loopEndSec = Number((await sentOfType(page, "previewBuffer")).at(-1)!.loopEndSec);
    await page.waitForTimeout(loopEndSec * 1000 + 300);
    await page.mouse.up();
    await expect.poll(() => statusText(page)).toBe(ARMED_RUNNING_TEXT);
    expect(await laneKey(page, "Read").getAttribute("aria-pressed")).toBe("true");

    // Move the plain fader back up: the lane still plays −20 dB.
    await slider(page).focus();
    await page.keyboard.press("End");
    await frames(page, 4);
    await expect.poll(() => valueText(page)).toMatch(/^−(19\.\d|20\.\d) dB$/);
    await expect
      .poll(async () => (await gainsSent(page)).at(-1)!)
      .toBeCloseTo(faderToGain(dbToFader(-20)), 2);
    // Grabbing the cap (Rec off, so nothing is written) starts from the lane's value.
    await laneKey(page, "Rec").click();
    const cap = (await page.locator(".output-fader__cap").boundingBox())!;
    await page.mouse.move(cap.x + cap.width / 2, cap.y + cap.height / 2);
    await page.mouse.down();
    expect(Number(await storedLevel(page))).toBeCloseTo(dbToFader(-20), 2);
    await page.mouse.up();
    await page.close();
  });

  test("a fill heard alone moves the meters and follows the lane, but never records", async () => {
    const { page } = await open();
    await laneKey(page, "Draw").click();
    await drawFlatLane(page, dbToFader(3));
    await laneKey(page, "Draw").click();
    await laneKey(page, "Rec").click();
    const lanePixels = () =>
      page.locator(".lane-overlay__canvas").evaluate((c) => (c as HTMLCanvasElement).toDataURL());
    const lane = await lanePixels();
    await frames(page, 30);
    const restAngle = await needleAngle(page, 0);
    const ledPixels = () =>
      page
        .locator(".led-meter__bar")
        .first()
        .evaluate((c) => (c as HTMLCanvasElement).toDataURL());
    const ledAtRest = await ledPixels();
    let ledMoved = false;
    await clearSent(page);

    await page.locator('.fp-pad[data-ready="true"]').first().dblclick();
    // Hold the fader while the shot plays: nothing is written.
    const cap = (await page.locator(".output-fader__cap").boundingBox())!;
    await page.mouse.move(cap.x + cap.width / 2, cap.y + cap.height / 2);
    await page.mouse.down();
    await page.mouse.up();
    let most = restAngle;
    for (let i = 0; i < 12; i++) {
      await frames(page, 3);
      most = Math.max(most, await needleAngle(page, 0));
      ledMoved ||= (await ledPixels()) !== ledAtRest;
      expect(await page.locator(".output-section__readout").getAttribute("data-writing")).toBe(
        "false",
      );
    }
    expect(restAngle).toBeCloseTo(-52, 1); // at rest on the left stop
    expect(most).toBeGreaterThan(restAngle + 5);
    expect(ledMoved).toBe(true);
    const gains = await gainsSent(page);
    expect(gains.some((gain) => Math.abs(gain - faderToGain(dbToFader(3))) < 0.02)).toBe(true);
    expect(await statusText(page)).not.toBe(RECORDING_TEXT);
    expect(await lanePixels()).toBe(lane);
    await page.screenshot({
      path: `${outputDir}/output-section.png`,
      clip: (await page.locator(".output-section").boundingBox())!,
    });
    await page
      .locator(".zkvu-bezel")
      .first()
      .screenshot({ path: `${outputDir}/output-vu.png` });
    await page.close();
  });
});

test("screenshots of the output section and a VU face at three times the pixels", async () => {
  const page = await browser.newPage({
    viewport: { width: 1020, height: 810 },
    deviceScaleFactor: 3,
  });
  await installFakeBackend(page);
  await page.goto(`${baseUrl}plugin.html?tour=0`);
  page.setDefaultTimeout(30_000);
  await page.evaluate(() => document.fonts.ready);
  await startPlaying(page);
  await page.waitForTimeout(1200);
  await page.locator(".output-section").screenshot({ path: `${outputDir}/output-section.png` });
  await page
    .locator(".zkvu-bezel")
    .first()
    .screenshot({ path: `${outputDir}/output-vu.png` });
  await page.locator(".led-meter").screenshot({ path: `${outputDir}/output-led.png` });
  expect(await needleAngle(page, 0)).toBeGreaterThan(-52);
  await page.close();
});

describe("the page's own audio", () => {
  test("without the bridge the gain stage is created with the gain in force and glides to changes in 10 ms", async () => {
    const page = await browser.newPage({ viewport: { width: 1020, height: 810 } });
    // Records the gain stages the page creates and every glide asked of them.
    await page.addInitScript(() => {
      const log: { created: number[]; glides: [number, number][] } = { created: [], glides: [] };
      (window as unknown as { __gainLog: typeof log }).__gainLog = log;
      const createGain = AudioContext.prototype.createGain;
      AudioContext.prototype.createGain = function (this: AudioContext) {
        const node = createGain.call(this);
        queueMicrotask(() => log.created.push(node.gain.value));
        const glide = node.gain.setTargetAtTime.bind(node.gain);
        node.gain.setTargetAtTime = (value: number, start: number, constant: number) => {
          log.glides.push([value, constant]);
          return glide(value, start, constant);
        };
        return node;
      };
    });
    await page.goto(`${baseUrl}plugin.html?tour=0`);
    page.setDefaultTimeout(15_000);
    await expect.poll(() => playKey(page).isEnabled(), { timeout: 30_000 }).toBe(true);
    await slider(page).focus();
    for (let i = 0; i < 12; i++) await page.keyboard.press("ArrowDown"); // −6 dB
    await expect.poll(() => valueText(page)).toBe("−6.0 dB");
    await startPlaying(page);
    const log = () =>
      page.evaluate(
        () =>
          (window as unknown as { __gainLog: { created: number[]; glides: [number, number][] } })
            .__gainLog,
      );
    await expect.poll(async () => (await log()).created.length).toBe(1);
    expect((await log()).created[0]).toBeCloseTo(Math.pow(10, -6 / 20), 4);
    await slider(page).focus();
    await page.keyboard.press("End");
    await expect
      .poll(async () => (await log()).glides.at(-1)?.[0] ?? 0)
      .toBeCloseTo(Math.pow(10, 6 / 20), 4);
    expect((await log()).glides.at(-1)?.[1]).toBe(0.01);
    await page.close();
  });
});

describe("figures", () => {
  test("main-thread time and DOM writes per frame with the phrase, the meters and a lane playing", async () => {
    const { page } = await open();
    // Counts, per animation frame, the elements whose attributes or text change and the
    // canvases cleared for a redraw.
    await page.evaluate(() => {
      const stats = { frames: 0, touched: 0, canvases: 0 };
      (window as unknown as { __stats: typeof stats }).__stats = stats;
      const clear = CanvasRenderingContext2D.prototype.clearRect;
      CanvasRenderingContext2D.prototype.clearRect = function (
        this: CanvasRenderingContext2D,
        ...a
      ) {
        stats.canvases++;
        return clear.apply(this, a);
      };
      new MutationObserver((records) => {
        stats.touched += new Set(records.map((r) => r.target)).size;
      }).observe(document.body, {
        subtree: true,
        attributes: true,
        characterData: true,
        childList: true,
      });
      const count = () => {
        stats.frames++;
        requestAnimationFrame(count);
      };
      requestAnimationFrame(count);
    });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable");
    const metrics = async () =>
      Object.fromEntries(
        (await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]),
      );
    const stats = () =>
      page.evaluate(
        () =>
          ({ ...(window as unknown as { __stats: Record<string, number> }).__stats }) as {
            frames: number;
            touched: number;
            canvases: number;
          },
      );
    /**
     * Five windows of a second each: the machine is shared, so the smallest and the median
     * window are reported (a burst elsewhere inflates single windows).
     */
    const measure = async () => {
      const windows: Record<string, number>[] = [];
      for (let w = 0; w < 5; w++) {
        const [m0, s0] = [await metrics(), await stats()];
        await page.waitForTimeout(1000);
        const [m1, s1] = [await metrics(), await stats()];
        const frames = Math.max(1, s1.frames - s0.frames);
        const perFrame = (name: string) => ((m1[name] - m0[name]) * 1000) / frames;
        windows.push({
          task: perFrame("TaskDuration"),
          script: perFrame("ScriptDuration"),
          styleLayout: perFrame("RecalcStyleDuration") + perFrame("LayoutDuration"),
          elements: (s1.touched - s0.touched) / frames,
          canvases: (s1.canvases - s0.canvases) / frames,
          frames,
        });
      }
      const median = (key: string) => {
        const sorted = windows.map((w) => w[key]).sort((x, y) => x - y);
        return Number(sorted[2].toFixed(2));
      };
      return {
        msPerFrameMin: Number(Math.min(...windows.map((w) => w.task)).toFixed(2)),
        msPerFrameMedian: median("task"),
        scriptMsPerFrameMedian: median("script"),
        styleAndLayoutMsPerFrameMedian: median("styleLayout"),
        elementsWrittenPerFrame: median("elements"),
        canvasesRedrawnPerFrame: median("canvases"),
        framesPerSecondMedian: median("frames"),
      };
    };
    const idle = await measure();
    await startPlaying(page);
    await page.waitForTimeout(300);
    const playingPlain = await measure();
    await page.getByRole("button", { name: "Stop" }).click();
    // A lane falling from +6 dB to silence over the phrase, so the fader moves as it plays.
    await laneKey(page, "Draw").click();
    const box = (await page.locator(".lane-overlay__canvas").boundingBox())!;
    await page.mouse.move(box.x + 1, box.y + 1);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 1, box.y + box.height - 1, { steps: 12 });
    await page.mouse.up();
    await laneKey(page, "Draw").click();
    await startPlaying(page);
    await page.waitForTimeout(300);
    const playing = await measure();
    // Recording: the held fader writes the lane every frame.
    await laneKey(page, "Rec").click();
    const cap = (await page.locator(".output-fader__cap").boundingBox())!;
    await page.mouse.move(cap.x + cap.width / 2, cap.y + cap.height / 2);
    await page.mouse.down();
    const recording = await measure();
    await page.mouse.up();
    console.log(
      "output figures:",
      JSON.stringify({ idle, playingPlain, playingWithLane: playing, recording }, null, 2),
    );
    expect(playing.framesPerSecondMedian).toBeGreaterThan(10);
    await page.close();
  });
});
