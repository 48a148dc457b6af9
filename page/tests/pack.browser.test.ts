/**
 * The fill pack in Chromium, through the built page: against the recording fake bridge (which
 * answers the folder and every file as the native side does, at once or after a set delay) the
 * pack's order, names, settings and notes, its files equal to the single export of the same
 * fill, the strip's export left alone, Cancel with its count, and a file the native side could
 * not write; without the bridge, the pack as one ZIP download with its entries checked.
 * Figures: the time to make a WAV (24-bit, 48 kHz) and a MIDI pack, the longest main-thread
 * task while it runs, and the pack's size.
 */
import { describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { readFileSync } from "node:fs";
import { base64ToBytes } from "../engine/core/base64.ts";
import { readWavLayout } from "../engine/intake/wavReader.ts";
import { readZip } from "../engine/export/zipReader.ts";
import { servePageToBrowser } from "./browserPrelude.ts";
import { installFakeBackend } from "./fakeBackend.ts";
import { dropFiles, grooveWav, libraryBuilt, playKey, sentOfType } from "./mainScreenPage.ts";

const STARTER_BASE = "Tamberlo Break  funk break";
const FOLDER = `${STARTER_BASE} — pack`;
const FOLDER_PATH = `/home/producer/Downloads/${FOLDER}`;
const FILLS = 90;

let browser: Browser;
let baseUrl: string;

servePageToBrowser((env) => {
  ({ browser, baseUrl } = env);
});

/** One file the fake native side was asked to write. */
interface PackFile {
  filename: string;
  size: number;
  /** The bytes in base64, kept for small files and the selected fill's. */
  base64: string | null;
}

declare global {
  interface Window {
    __pack?: {
      files: PackFile[];
      opens: Record<string, unknown>[];
      delayMs: number;
      failName: string | null;
      longest: number;
      tasks: number[];
    };
  }
}

/**
 * Opens the page (with the fake bridge answering the pack requests as the native side does,
 * unless told otherwise), the files' bytes kept only where a test reads them and long tasks
 * recorded, and waits for the library.
 */
async function start(options: { bridge?: boolean; settings?: string } = {}) {
  const page = await browser.newPage({ viewport: { width: 1020, height: 810 } });
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  if (options.settings !== undefined)
    await page.addInitScript((text) => {
      localStorage.setItem("korvex.tamberlo.export", text);
    }, options.settings);
  await page.addInitScript(() => {
    window.__pack = {
      files: [],
      opens: [],
      delayMs: 0,
      failName: null,
      longest: 0,
      tasks: [],
    };
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        window.__pack!.longest = Math.max(window.__pack!.longest, entry.duration);
        window.__pack!.tasks.push(entry.duration);
      }
    }).observe({ type: "longtask", buffered: true });
  });
  if (options.bridge ?? true) {
    await installFakeBackend(page);
    await page.addInitScript(() => {
      type Backend = {
        emitEvent(id: string, record: unknown): void;
        __deliver(id: string, record: unknown): void;
      };
      const backend = (window as unknown as { __JUCE__: { backend: Backend } }).__JUCE__.backend;
      const emit = backend.emitEvent.bind(backend);
      const pack = window.__pack!;
      backend.emitEvent = (id, record) => {
        const request = record as Record<string, unknown>;
        if (id === "zkToNative" && request?.type === "exportPackFile") {
          const filename = String(request.filename);
          const base64 = String(request.base64);
          const keep =
            base64.length < 65536 || filename.includes("Paradiddle") || filename.startsWith("01 ");
          pack.files.push({
            filename,
            size: (base64.length * 3) / 4,
            base64: keep ? base64 : null,
          });
          const ok = filename !== pack.failName;
          setTimeout(
            () => backend.__deliver("zkPackWritten", { packId: request.packId, filename, ok }),
            pack.delayMs,
          );
          return;
        }
        emit(id, record);
        if (id === "zkToNative" && request?.type === "exportPackOpen") {
          pack.opens.push(request);
          setTimeout(() =>
            backend.__deliver("zkPackOpened", {
              packId: request.packId,
              ok: true,
              path: `/home/producer/Downloads/${String(request.name)}`,
            }),
          );
        }
      };
    });
  }
  await page.goto(`${baseUrl}plugin.html?tour=0`);
  await expect.poll(() => playKey(page).isEnabled(), { timeout: 30_000 }).toBe(true);
  await libraryBuilt(page);
  return { page, errors };
}

/** The status line's text as written (the rendered text folds the loop name's double space). */
async function status(page: Page): Promise<string> {
  return (await page.locator(".hint-bar__text").textContent()) ?? "";
}

function packKey(page: Page) {
  return page.getByRole("button", { name: "Export pack", exact: true });
}

function packFiles(page: Page): Promise<PackFile[]> {
  return page.evaluate(() => window.__pack!.files);
}

/** Runs `act` and answers the milliseconds until the status line says `done`. */
async function timed(page: Page, act: () => Promise<void>, done: RegExp): Promise<number> {
  await page.evaluate(() => {
    window.__pack!.longest = 0;
  });
  const t0 = Date.now();
  await act();
  await expect.poll(() => status(page), { timeout: 30_000, interval: 50 }).toMatch(done);
  return Date.now() - t0;
}

async function lastExportState(page: Page) {
  return (await sentOfType(page, "exportState")).at(-1)!;
}

describe("the fill pack with the native side", () => {
  test("every fill in library order under its single-export name with the settings and notes; a failed file; Cancel", async () => {
    const settings = JSON.stringify({ format: "midi", scope: "fill", mapId: "bfd" });
    const { page, errors } = await start({ settings });
    const strip = await lastExportState(page);
    expect(strip.filename).toBe(`${STARTER_BASE} - Paradiddle (fill).mid`);
    const statesBefore = (await sentOfType(page, "exportState")).length;

    const ms = await timed(page, () => page.keyboard.press("Shift+E"), /^Pack of 90 fills/);
    expect(await status(page)).toBe(`Pack of ${FILLS} fills saved in ${FOLDER_PATH}`);
    const opens = await page.evaluate(() => window.__pack!.opens);
    expect(opens).toEqual([
      { type: "exportPackOpen", packId: opens[0].packId, name: FOLDER, pick: false },
    ]);
    const files = await packFiles(page);
    expect(files).toHaveLength(FILLS + 1);
    const names = files.map((file) => file.filename);
    expect(
      names
        .slice(0, FILLS)
        .every((name, i) =>
          name.startsWith(`${String(i + 1).padStart(2, "0")} ${STARTER_BASE} - `),
        ),
    ).toBe(true);
    expect(names.slice(0, FILLS).every((name) => name.endsWith(" (fill).mid"))).toBe(true);
    expect([...names.slice(0, FILLS)].sort()).toEqual(names.slice(0, FILLS));
    expect(names[FILLS]).toBe("About this pack.txt");

    // The selected fill's file is byte for byte its single export (same map, same scope).
    const own = files.find((file) => file.filename.endsWith(" - Paradiddle (fill).mid"))!;
    expect(own.base64).toBe(strip.base64);
    const notes = new TextDecoder().decode(base64ToBytes(files[FILLS].base64!)!);
    expect(notes).toContain("Loop: Tamberlo Break — funk break");
    expect(notes).toContain("Settings: MIDI, channel 10, BFD 3 map, fill only");
    expect(notes).toMatch(/Tempo: \d+(\.\d+)? BPM\nBar: 1 of \d+\n/);
    expect(notes).toContain(`${own.filename}\n    Paradiddle: `);

    // The strip's export is left as it was.
    expect((await sentOfType(page, "exportState")).length).toBe(statesBefore);
    expect(await page.locator(".export-column__file").textContent()).toBe(strip.filename);
    const size = files.reduce((sum, file) => sum + file.size, 0);
    const longest = await page.evaluate(() => window.__pack!.longest);
    console.log(
      `figures: MIDI pack of ${FILLS} fills in ${ms} ms, ${Math.round(size / 1024)} KiB, ` +
        `longest task ${longest ? `${Math.round(longest)} ms` : "under 50 ms"}`,
    );

    // A file the native side could not write stops the pack; the files before it stay.
    const third = names[2];
    await page.evaluate((name) => {
      window.__pack!.files = [];
      window.__pack!.failName = name;
    }, third);
    await packKey(page).click();
    await expect
      .poll(() => status(page), { timeout: 30_000 })
      .toBe(`Couldn't write ${third}: 2 of ${FILLS} fills saved in ${FOLDER_PATH}`);
    // The fourth file was built while the third was written, and never sent.
    expect((await packFiles(page)).map((file) => file.filename)).toEqual(names.slice(0, 3));
    expect(await page.locator(".hint-bar__status").getAttribute("data-warning")).toBe("true");

    // WAV, whole phrase, through the column's switches.
    await page.getByRole("group", { name: "Format" }).getByRole("button", { name: "wav" }).click();
    await page
      .getByRole("group", { name: "Scope" })
      .getByRole("button", { name: "Phrase" })
      .click();
    await page.evaluate(() => {
      window.__pack!.files = [];
      window.__pack!.failName = null;
    });
    // The first pad's fill selected: its single export is what the strip holds.
    const states = (await sentOfType(page, "exportState")).length;
    await page.locator(".fp-pad").first().click();
    await expect
      .poll(async () => (await sentOfType(page, "exportState")).slice(states).length, {
        timeout: 30_000,
      })
      .toBeGreaterThan(0);
    const wavStrip = await lastExportState(page);
    expect(wavStrip.filename).toMatch(/ - Linear Run\.wav$/);

    // Slow writes: the bar shows the count, and Cancel ends the pack after the file in flight.
    await page.evaluate(() => {
      window.__pack!.delayMs = 150;
    });
    await packKey(page).click();
    const bar = page.getByRole("progressbar", { name: "Pack progress" });
    await expect
      .poll(async () => Number(await bar.getAttribute("aria-valuenow")), { timeout: 30_000 })
      .toBeGreaterThanOrEqual(2);
    expect(await bar.getAttribute("aria-valuemax")).toBe(String(FILLS + 1));
    expect(await bar.innerText()).toMatch(new RegExp(`^\\d+ / ${FILLS + 1}$`));
    expect(await packKey(page).count()).toBe(0);
    await page.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => status(page), { timeout: 30_000 }).toMatch(/^Pack cancelled: /);
    const partial = await packFiles(page);
    expect(partial.length).toBeLessThan(FILLS);
    expect(await status(page)).toBe(
      `Pack cancelled: ${partial.length} of ${FILLS} fills saved in ${FOLDER_PATH}`,
    );
    await page.waitForTimeout(400);
    expect((await packFiles(page)).length).toBe(partial.length);
    expect(await packKey(page).isEnabled()).toBe(true);

    expect(partial[0].filename).toBe(`01 ${wavStrip.filename}`);
    const first = base64ToBytes(partial[0].base64 ?? "")!;
    expect(partial[0].base64).toBe(wavStrip.base64);
    const layout = readWavLayout(first)!;
    expect([layout.bitsPerSample, layout.sampleRate]).toEqual([24, 48000]);
    expect((await sentOfType(page, "exportState")).at(-1)!.filename).toBe(wavStrip.filename);
    expect(errors).toEqual([]);
    await page.close();
  });
});

describe("the fill pack in a plain browser", () => {
  test("downloads one ZIP holding the pack's folder: every fill in order and the notes", async () => {
    const settings = JSON.stringify({ format: "midi", scope: "phrase", mapId: "gm" });
    const { page, errors } = await start({ bridge: false, settings });
    expect(await page.getByRole("button", { name: "Export pack to a folder…" }).count()).toBe(0);
    const [download] = await Promise.all([
      page.waitForEvent("download", { timeout: 30_000 }),
      packKey(page).click(),
    ]);
    expect(download.suggestedFilename()).toBe(`${FOLDER}.zip`);
    const entries = readZip(new Uint8Array(readFileSync(await download.path())));
    expect(entries).toHaveLength(FILLS + 1);
    expect(entries.every((entry) => entry.name.startsWith(`${FOLDER}/`))).toBe(true);
    const names = entries.map((entry) => entry.name.slice(FOLDER.length + 1));
    expect(names[0]).toMatch(new RegExp(`^01 ${STARTER_BASE} - .+\\.mid$`));
    expect(names.at(-1)).toBe("About this pack.txt");
    for (const entry of entries.slice(0, FILLS))
      expect(String.fromCharCode(...entry.bytes.subarray(0, 4))).toBe("MThd");
    expect(new TextDecoder().decode(entries.at(-1)!.bytes)).toContain(
      "Settings: MIDI, channel 10, General MIDI map, whole phrase",
    );
    await expect
      .poll(() => status(page))
      .toBe(`Pack downloaded as ${FOLDER}.zip (${FILLS + 1} files).`);
    expect(errors).toEqual([]);
    await page.close();
  });
});

// The figures run whole packs (about 120 MiB of WAV through the fake bridge): only when asked,
// outside the test command (TAMBERLO_PACK_FIGURES=1).
describe.runIf(process.env.TAMBERLO_PACK_FIGURES === "1")("figures", () => {
  test(
    "a four-bar loop's pack as WAV (24-bit, 48 kHz) and as MIDI",
    { timeout: 300_000 },
    async () => {
      const { page } = await start();
      await page.evaluate(() => {
        window.__pack!.delayMs = 0;
      });
      await dropFiles(page, [
        { name: "Groove 120.wav", type: "audio/wav", base64: grooveWav(120, 4) },
      ]);
      await expect.poll(() => status(page), { timeout: 60_000 }).toContain("Building");
      await libraryBuilt(page);
      for (const format of ["wav", "midi"] as const) {
        await page
          .getByRole("group", { name: "Format" })
          .getByRole("button", { name: format })
          .click();
        await page.evaluate(() => {
          window.__pack!.files = [];
          window.__pack!.tasks = [];
        });
        const ms = await timed(page, () => packKey(page).click(), /^Pack of 90 fills/);
        const files = await packFiles(page);
        const size = files.reduce((sum, file) => sum + file.size, 0);
        const tasks = await page.evaluate(() => window.__pack!.tasks);
        console.log(
          `figures: ${format} pack of a 4-bar 120 BPM loop: ${files.length} files in ${ms} ms, ` +
            `${(size / 1048576).toFixed(2)} MiB; long tasks (ms): ${tasks.map(Math.round).join(" ") || "none"}`,
        );
      }
      await page.close();
    },
  );
});
