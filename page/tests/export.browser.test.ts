/**
 * The export flow in Chromium, through the built page and the recording fake bridge (and once
 * without it): the settings and their storage, the working rate they impose, the Export column's
 * texts, "exportState" after every change with the right name and bytes (empty while nothing is
 * built), the level lane written into exports only while Read is on, Save with its "Saved" time,
 * and the browser download without the bridge. Figures: a settings change to its "exportState",
 * and a pad click to its "previewBuffer". Screenshots of the Export column go to
 * build/test-output/.
 */
import { beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { mkdirSync } from "node:fs";
import { resolve } from "node:path";
import { base64ToBytes } from "../engine/core/base64.ts";
import { readWav, readWavLayout } from "../engine/intake/wavReader.ts";
import { installFakeBackend } from "./fakeBackend.ts";
import {
  answerDragPaths,
  clearSent,
  deliverNative,
  dropFiles,
  grooveWav,
  libraryBuilt,
  playKey,
  sentOfType,
  statusText,
  waitForSent,
} from "./mainScreenPage.ts";
import { servePageToBrowser } from "./browserPrelude.ts";

const outputDir = resolve(import.meta.dirname, "../../build/test-output");
const STARTER_BASE = "Tamberlo Break  funk break";

let browser: Browser;
let baseUrl: string;

servePageToBrowser((env) => {
  ({ browser, baseUrl } = env);
});

beforeAll(async () => {
  mkdirSync(outputDir, { recursive: true });
});

declare global {
  interface Window {
    __sentAt?: { t: number; type: string }[];
  }
}

/** Opens the page (with the fake bridge unless told otherwise) and waits for the library. */
async function open(options: { bridge?: boolean; settings?: string; wait?: boolean } = {}) {
  const page = await browser.newPage({ viewport: { width: 1020, height: 810 } });
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.route(
    (url) => url.hostname !== "127.0.0.1",
    (route) => route.abort("addressunreachable"),
  );
  if (options.bridge ?? true) {
    await installFakeBackend(page);
    // Stamps every message with the page's clock, for the figures.
    await page.addInitScript(() => {
      const backend = (
        window as unknown as {
          __JUCE__: { backend: { emitEvent(id: string, record: { type?: string }): void } };
        }
      ).__JUCE__.backend;
      const emit = backend.emitEvent.bind(backend);
      window.__sentAt = [];
      backend.emitEvent = (id, record) => {
        window.__sentAt!.push({ t: performance.now(), type: String(record?.type) });
        emit(id, record);
      };
    });
  }
  if (options.settings !== undefined) {
    await page.addInitScript((text) => {
      if (!sessionStorage.getItem("seeded")) {
        localStorage.setItem("korvex.tamberlo.export", text);
        sessionStorage.setItem("seeded", "1");
      }
    }, options.settings);
  }
  await page.goto(`${baseUrl}plugin.html?tour=0`);
  if (options.wait ?? true) {
    await expect.poll(() => playKey(page).isEnabled(), { timeout: 30_000 }).toBe(true);
    await libraryBuilt(page);
  }
  return { page, errors };
}

interface ExportState {
  filename: string;
  base64: string;
}

async function exportStates(page: Page): Promise<ExportState[]> {
  return (await sentOfType(page, "exportState")).map((record) => ({
    filename: String(record.filename),
    base64: String(record.base64),
  }));
}

/** Waits for an "exportState" after the first `after` ones that satisfies `check`. */
async function nextExport(
  page: Page,
  after: number,
  check: (state: ExportState) => boolean = () => true,
): Promise<ExportState> {
  let found: ExportState | undefined;
  await expect
    .poll(
      async () => {
        found = (await exportStates(page)).slice(after).filter(check).at(-1);
        return found !== undefined;
      },
      { timeout: 30_000 },
    )
    .toBe(true);
  return found!;
}

function bytesOf(state: ExportState): Uint8Array {
  return base64ToBytes(state.base64)!;
}

function wavOf(state: ExportState) {
  const bytes = bytesOf(state);
  return { layout: readWavLayout(bytes)!, audio: readWav(bytes)! };
}

/** Note-on notes and velocities of a format-0 MIDI file. */
function noteOns(bytes: Uint8Array): [number, number][] {
  const notes: [number, number][] = [];
  for (let i = 22; i + 2 < bytes.length; i++)
    if (bytes[i] === 0x99) notes.push([bytes[i + 1], bytes[i + 2]]);
  return notes;
}

function ascii(bytes: Uint8Array, from: number, length: number): string {
  return String.fromCharCode(...bytes.subarray(from, from + length));
}

function formatKey(page: Page, name: "wav" | "midi") {
  return page.getByRole("group", { name: "Format" }).getByRole("button", { name });
}

function scopeKey(page: Page, name: "Phrase" | "Fill only") {
  return page.getByRole("group", { name: "Scope" }).getByRole("button", { name });
}

function setting(page: Page, caption: "Rate" | "Depth" | "Map") {
  return page.getByRole("combobox", { name: caption });
}

function well(page: Page, caption: "Rate" | "Depth" | "Map") {
  return page.locator(".setting-well", { has: page.getByRole("combobox", { name: caption }) });
}

function saveKey(page: Page) {
  return page.getByRole("button", { name: /^Saved?$/ });
}

function storedSettings(page: Page): Promise<unknown> {
  return page.evaluate(() => JSON.parse(localStorage.getItem("korvex.tamberlo.export") ?? "null"));
}

function laneKey(page: Page, name: "Draw" | "Read") {
  return page.getByRole("group", { name: "Level automation" }).getByRole("button", { name });
}

describe("exportState", () => {
  test("empty before anything is built, then the export after every change, its settings stored", async () => {
    const { page, errors } = await open();
    const states = await exportStates(page);
    expect(states[0]).toEqual({ filename: "", base64: "" });
    const first = states.at(-1)!;
    expect(first.filename).toBe(`${STARTER_BASE} - Paradiddle.wav`);
    const { layout, audio } = wavOf(first);
    expect([layout.bitsPerSample, audio.sampleRate, audio.numberOfChannels]).toEqual([
      24, 48000, 2,
    ]);
    const phraseFrames = audio.length;
    expect(phraseFrames / 48000).toBeCloseTo(2 * (240 / 97), 2);
    expect(await page.locator(".export-column__file").textContent()).toBe(first.filename);
    expect(await page.locator(".export-column__file").getAttribute("title")).toBe(first.filename);

    let count = (await exportStates(page)).length;
    await scopeKey(page, "Fill only").click();
    const fill = await nextExport(page, count);
    expect(fill.filename).toBe(`${STARTER_BASE} - Paradiddle (fill).wav`);
    expect(wavOf(fill).audio.length).toBeLessThan(phraseFrames);

    count = (await exportStates(page)).length;
    await setting(page, "Depth").selectOption("16");
    const sixteen = await nextExport(page, count);
    expect(wavOf(sixteen).layout.bitsPerSample).toBe(16);
    count = (await exportStates(page)).length;
    await setting(page, "Depth").selectOption("32");
    const float = await nextExport(page, count);
    expect([wavOf(float).layout.formatTag, wavOf(float).layout.bitsPerSample]).toEqual([3, 32]);
    expect(await well(page, "Depth").locator(".setting-well__value").innerText()).toBe(
      "32-bit float",
    );

    count = (await exportStates(page)).length;
    await formatKey(page, "midi").click();
    const midi = await nextExport(page, count);
    expect(midi.filename).toBe(`${STARTER_BASE} - Paradiddle (fill).mid`);
    expect(ascii(bytesOf(midi), 0, 4)).toBe("MThd");
    expect(
      await page
        .getByText("Unquantized, channel 10. Carries the arrangement, not the audio.")
        .count(),
    ).toBe(1);
    expect(await setting(page, "Rate").count()).toBe(0);
    expect(await setting(page, "Map").locator("option").allInnerTexts()).toEqual([
      "General MIDI",
      "Superior / EZdrummer (Toontrack)",
      "BFD 3",
      "SSD5",
      "Addictive Drums 2 (XLN)",
      "Groove Agent (Cubase)",
      "Groove template (single note)",
    ]);
    expect(await well(page, "Map").getAttribute("title")).toBe(
      "Which sampler's keymap the notes land on",
    );

    count = (await exportStates(page)).length;
    await setting(page, "Map").selectOption("ad2");
    const ad2 = await nextExport(page, count);
    expect(await well(page, "Map").locator(".setting-well__value").innerText()).toBe(
      "Addictive Drums 2",
    );
    const notes = new Set(noteOns(bytesOf(ad2)).map(([note]) => note));
    expect([...notes].every((note) => [36, 38, 49].includes(note))).toBe(true);

    count = (await exportStates(page)).length;
    await scopeKey(page, "Phrase").click();
    await page.locator('.fp-pad[data-fill-id="roll"]').click();
    const roll = await nextExport(page, count, (state) => state.filename.includes("Snare Roll"));
    expect(roll.filename).toBe(`${STARTER_BASE} - Snare Roll.mid`);
    expect(await storedSettings(page)).toEqual({
      format: "midi",
      scope: "phrase",
      rate: 48000,
      bitDepth: 32,
      mapId: "ad2",
    });
    await page
      .locator(".export-column")
      .screenshot({ path: resolve(outputDir, "export-column-midi.png") });
    expect(errors).toEqual([]);
    await page.close();
  });

  test("while stretching, the export stays the old tempo's until the new one is ready", async () => {
    const { page } = await open();
    await nextExport(page, 0, (state) => state.base64 !== "");
    await clearSent(page);
    const count = (await exportStates(page)).length;
    await page.getByRole("button", { name: "Set play-at tempo" }).click();
    const field = page.getByRole("spinbutton", { name: "Play-at tempo in BPM" });
    await field.fill("120");
    await field.press("Enter");
    const request = await waitForSent(page, "stretchAudio");
    // Nothing emptied while the stretch runs: the strip keeps the file it has.
    const during = (await exportStates(page)).slice(count);
    expect(during.every((state) => state.base64 !== "" && state.filename !== "")).toBe(true);
    expect(await saveKey(page).isEnabled()).toBe(true);
    await deliverNative(page, "zkStretchResult", { reqId: request.reqId, error: "bad request" });
    const back = await nextExport(
      page,
      count,
      (state) => state.base64 !== "" && Math.abs(wavOf(state).audio.length / 48000 - 4) < 0.01,
    );
    expect(back.filename).not.toBe("");
    await expect.poll(() => saveKey(page).isEnabled()).toBe(true);
    await page.close();
  });

  test("stored settings are read field by field; a stored groove-file map is kept", async () => {
    const { page } = await open({
      settings: JSON.stringify({
        format: "midi",
        scope: "sideways",
        rate: 12,
        bitDepth: 8,
        mapId: "agr",
      }),
    });
    expect(await formatKey(page, "midi").getAttribute("aria-pressed")).toBe("true");
    expect(await scopeKey(page, "Phrase").getAttribute("aria-pressed")).toBe("true");
    expect(await well(page, "Map").locator(".setting-well__value").innerText()).toBe(
      "Ableton groove file",
    );
    const state = await nextExport(page, 0, (s) => s.filename.endsWith(".mid"));
    expect(new Set(noteOns(bytesOf(state)).map(([note]) => note))).toEqual(new Set([36]));
    await formatKey(page, "wav").click();
    expect(await well(page, "Rate").locator(".setting-well__value").innerText()).toBe("48 kHz");
    expect(await well(page, "Depth").locator(".setting-well__value").innerText()).toBe("24-bit");
    await page.close();
  });
});

describe("the working rate", () => {
  test("a 44.1 kHz file with the rate at 96 kHz works and exports at 44.1 kHz, marked as capped", async () => {
    const { page } = await open();
    await setting(page, "Rate").selectOption("96000");
    expect(await well(page, "Rate").locator(".setting-well__value").innerText()).toBe("48 kHz*");
    await dropFiles(page, [
      { name: "groove 100bpm.wav", type: "audio/wav", base64: grooveWav(100, 2, 44100) },
    ]);
    await answerDragPaths(page, []);
    const value = well(page, "Rate").locator(".setting-well__value");
    await expect.poll(() => value.innerText()).toBe("44.1 kHz*");
    expect(await well(page, "Rate").getAttribute("title")).toBe(
      "This loop is 44.1 kHz. Exporting it higher would add file size, not detail.",
    );
    await page.getByText("* Capped at the source's own rate.").waitFor();
    await libraryBuilt(page);
    const state = await nextExport(page, 0, (s) => s.filename.startsWith("groove 100bpm - "));
    expect(wavOf(state).audio.sampleRate).toBe(44100);
    await page
      .locator(".export-column")
      .screenshot({ path: resolve(outputDir, "export-column-wav-capped.png") });
    // Back to 44.1 kHz: no longer capped.
    await setting(page, "Rate").selectOption("44100");
    await expect.poll(() => value.innerText()).toBe("44.1 kHz");
    expect(await page.getByText("* Capped at the source's own rate.").count()).toBe(0);
    expect(await well(page, "Rate").getAttribute("title")).toBe(
      "Sample rate for the exported WAV. This is the rate the whole tool works at, so changing it rebuilds every fill.",
    );
    await page.close();
  });

  test("with a starter loop, 96 kHz re-decodes and rebuilds nothing; the export stays at 48 kHz", async () => {
    const { page } = await open();
    await clearSent(page);
    await setting(page, "Rate").selectOption("96000");
    const state = await nextExport(page, 0);
    expect(wavOf(state).audio.sampleRate).toBe(48000);
    await page.waitForTimeout(1000);
    expect(await sentOfType(page, "previewBuffer")).toEqual([]);
    expect(await statusText(page)).not.toContain("Building");
    expect(await page.locator('.fp-pad[data-ready="false"]').count()).toBe(0);
    expect(await setting(page, "Rate").locator("option").allInnerTexts()).toEqual([
      "Match source",
      "44.1 kHz",
      "48 kHz",
      "88.2 kHz",
      "96 kHz",
    ]);
    await setting(page, "Rate").selectOption("source");
    await expect
      .poll(() => well(page, "Rate").locator(".setting-well__value").innerText())
      .toBe("Source");
    await page.close();
  });
});

describe("level automation in exports", () => {
  test("a lane shapes WAV and MIDI exports while Read is on, and nothing with Read off", async () => {
    const { page } = await open();
    const plain = (await exportStates(page)).at(-1)!;
    let count = (await exportStates(page)).length;
    await laneKey(page, "Draw").click();
    const box = (await page.locator(".lane-overlay__canvas").boundingBox())!;
    const y = box.y + box.height * 0.75; // well below 0 dB
    await page.mouse.move(box.x + 1, y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 1, y, { steps: 24 });
    await page.mouse.up();
    await laneKey(page, "Draw").click();
    const shaped = await nextExport(page, count, (state) => state.base64 !== plain.base64);
    const peak = (state: ExportState) => {
      let max = 0;
      for (const sample of wavOf(state).audio.getChannelData(0))
        max = Math.max(max, Math.abs(sample));
      return max;
    };
    expect(peak(shaped)).toBeLessThan(peak(plain) * 0.5);

    count = (await exportStates(page)).length;
    await laneKey(page, "Read").click();
    expect(await laneKey(page, "Read").getAttribute("aria-pressed")).toBe("false");
    const unshaped = await nextExport(page, count);
    expect(unshaped.base64).toBe(plain.base64);

    // MIDI: velocities lower with the lane, as they were without it.
    await formatKey(page, "midi").click();
    const midiPlain = await nextExport(page, count, (s) => s.filename.endsWith(".mid"));
    count = (await exportStates(page)).length;
    await laneKey(page, "Read").click();
    const midiShaped = await nextExport(page, count);
    const velocities = (state: ExportState) =>
      noteOns(bytesOf(state)).map(([, velocity]) => velocity);
    const before = velocities(midiPlain);
    const after = velocities(midiShaped);
    expect(after.length).toBe(before.length);
    after.forEach((velocity, i) => expect(velocity).toBeLessThan(before[i]));
    await page.close();
  });
});

describe("Save", () => {
  test("sends downloadExport with the current export; Saved lasts 2.5 s from the last of two saves", async () => {
    const { page } = await open();
    const current = (await exportStates(page)).at(-1)!;
    await clearSent(page);
    // The clicks and the key's texts, on the page's own clock.
    await page.evaluate(() => {
      const key = document.querySelector(".export-column__save")!;
      const log = { clicks: [] as number[], texts: [] as [number, string][] };
      (window as unknown as { __saveLog: typeof log }).__saveLog = log;
      key.addEventListener("click", () => log.clicks.push(performance.now()), true);
      new MutationObserver(() =>
        log.texts.push([performance.now(), key.textContent ?? ""]),
      ).observe(key, { subtree: true, childList: true, characterData: true });
    });
    await saveKey(page).click();
    expect(await saveKey(page).textContent()).toBe("Saved");
    await page.waitForTimeout(1500);
    await saveKey(page).click();
    const downloads = await sentOfType(page, "downloadExport");
    expect(downloads).toEqual([
      { type: "downloadExport", filename: current.filename, base64: current.base64 },
      { type: "downloadExport", filename: current.filename, base64: current.base64 },
    ]);
    await expect.poll(() => saveKey(page).textContent(), { timeout: 8000 }).toBe("Save");
    const log = await page.evaluate(
      () =>
        (window as unknown as { __saveLog: { clicks: number[]; texts: [number, string][] } })
          .__saveLog,
    );
    const [first, second] = log.clicks;
    const backAt = log.texts.filter(([, text]) => text === "Save").map(([t]) => t);
    // "Save" came back once, 2.5 s after the second save, not 2.5 s after the first.
    expect(backAt.length).toBe(1);
    expect(backAt[0] - second).toBeGreaterThan(2450);
    expect(backAt[0] - first).toBeGreaterThan(2450 + (second - first));
    await page.close();
  });

  test("a save the native side could not write is shown as a warning", async () => {
    const { page } = await open();
    await saveKey(page).click();
    await deliverNative(page, "zkSaved", {
      ok: true,
      filename: "x.wav",
      path: "/home/me/Downloads/x.wav",
    });
    expect(await statusText(page)).not.toContain("Couldn't save");
    await deliverNative(page, "zkSaved", { ok: false, filename: "x.wav", path: "/nowhere/x.wav" });
    await expect.poll(() => statusText(page)).toBe("Couldn't save x.wav.");
    await page.close();
  });

  test("without the bridge, Save offers the file as a browser download", async () => {
    const { page } = await open({ bridge: false });
    const [download] = await Promise.all([page.waitForEvent("download"), saveKey(page).click()]);
    expect(download.suggestedFilename()).toBe(`${STARTER_BASE} - Paradiddle.wav`);
    const path = await download.path();
    const { readFileSync } = await import("node:fs");
    const bytes = new Uint8Array(readFileSync(path));
    expect(ascii(bytes, 0, 4)).toBe("RIFF");
    expect(readWav(bytes)!.sampleRate).toBe(48000);
    expect(await saveKey(page).innerText()).toBe("SAVED");
    await page.close();
  });
});

describe("figures", () => {
  /** Milliseconds from running `act` in the page to the next message of `type`. */
  async function timeTo(page: Page, type: string, act: string): Promise<number> {
    const before = await page.evaluate(() => window.__sentAt!.length);
    const t0 = await page.evaluate((code) => {
      const start = performance.now();
      new Function(code)();
      return start;
    }, act);
    let elapsed = NaN;
    await expect
      .poll(async () => {
        const stamp = await page.evaluate(
          ([from, kind]) => window.__sentAt!.slice(from).find((m) => m.type === kind),
          [before, type] as const,
        );
        elapsed = stamp ? stamp.t - t0 : NaN;
        return Number.isFinite(elapsed);
      })
      .toBe(true);
    return elapsed;
  }

  const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1];

  test("settings change → exportState (four-bar 48 kHz loop); pad click → previewBuffer", async () => {
    const { page } = await open();
    await dropFiles(page, [
      { name: "four 120bpm.wav", type: "audio/wav", base64: grooveWav(120, 4, 48000) },
    ]);
    await answerDragPaths(page, []);
    await expect
      .poll(() => page.locator(".export-column__file").innerText(), { timeout: 30_000 })
      .toContain("four 120bpm");
    const click = (selector: string) =>
      `document.querySelector(${JSON.stringify(selector)}).click()`;
    // The pads timed once the library is built; none of them may be the selected fill then, or
    // its click changes nothing and sends nothing.
    const ids = ["linear", "roll", "flam", "tumble", "eighthpoly"];
    const notTimedLater = ids.map((id) => `:not([data-fill-id="${id}"])`).join("");
    // While the rest of the library is still being built.
    const buildingTimes: number[] = [];
    for (let k = 0; k < 3 && (await statusText(page)).includes("Building"); k++) {
      buildingTimes.push(
        await timeTo(
          page,
          "previewBuffer",
          click(`.fp-pad[data-ready="true"][aria-pressed="false"]${notTimedLater}`),
        ),
      );
    }
    await libraryBuilt(page);
    await page.waitForTimeout(500);
    const depth = (value: string) =>
      `const s = document.querySelector('select[aria-label="Depth"]'); s.value = ${JSON.stringify(value)}; s.dispatchEvent(new Event("change", { bubbles: true }));`;
    const wavTimes: number[] = [];
    const midiTimes: number[] = [];
    for (let k = 0; k < 5; k++) {
      wavTimes.push(await timeTo(page, "exportState", depth(k % 2 ? "24" : "16")));
      midiTimes.push(
        await timeTo(page, "exportState", click('[aria-label="Format"] button:last-child')),
      );
      await timeTo(page, "exportState", click('[aria-label="Format"] button:first-child'));
    }
    const padTimes: number[] = [];
    for (const id of ids)
      padTimes.push(await timeTo(page, "previewBuffer", click(`.fp-pad[data-fill-id="${id}"]`)));
    console.log(
      `figures: settings → exportState WAV phrase median ${median(wavTimes).toFixed(1)} ms (${wavTimes.map((t) => t.toFixed(1)).join(", ")}); ` +
        `MIDI median ${median(midiTimes).toFixed(1)} ms; pad click → previewBuffer median ${median(padTimes).toFixed(1)} ms (${padTimes.map((t) => t.toFixed(1)).join(", ")}), ` +
        `while building ${buildingTimes.map((t) => t.toFixed(1)).join(", ")} ms`,
    );
    expect(wavTimes.every(Number.isFinite)).toBe(true);
    await page.close();
  });
});
