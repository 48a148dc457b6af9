/**
 * The session kept in the project: what the page sends to the native side (the record as
 * "uiState", coalesced; the loop once per loop, a starter by name and any other loop's bytes in
 * chunks), and what a "zkRestore" offer brings back. The fake bridge answers "ready" with the
 * offer, as the native side does, and "restore.wav" is served with the stored bytes.
 */
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeAudioData, type AudioData } from "../engine/core/audioData.ts";
import { base64ToBytes } from "../engine/core/base64.ts";
import { wavToBase64 } from "../engine/export/wavWriter.ts";
import { readWav } from "../engine/intake/wavReader.ts";
import { parseMyFills } from "../engine/library/storedLists.ts";
import { encodeWav } from "../engine/platform/encodedFixtures.ts";
import { LANE_SLOTS } from "../app/automation/levelLane.ts";
import { OFFER_WAIT_MS } from "../app/session/offerHold.ts";
import { UI_STATE_INTERVAL_MS } from "../app/session/sessionSync.ts";
import { MY_FILLS_PAGE } from "../app/store/libraryState.ts";
import { STORAGE_KEYS } from "../app/shell/storage.ts";
import { launchChromium } from "./chromium.ts";
import {
  answerDragPathsAtOnce,
  deliverNative,
  installFakeBackend,
  sentMessages,
  sentOfType,
} from "./fakeBackend.ts";
import { STUB_SPEC } from "./fillServiceStub.ts";
import { grooveWav, libraryBuilt, loopTitle, statusText } from "./mainScreenPage.ts";
import { servePage, type PageServer } from "./makerStub.ts";
import { pageDist } from "./pageDist.ts";

let browser: Browser;
let server: PageServer;
/** What "restore.wav" answers: the stored loop's bytes, or null for no resource. */
let stored: Uint8Array | null = null;

beforeAll(async () => {
  server = await servePage({
    root: pageDist,
    routes: { "restore.wav": () => (stored ? { type: "audio/wav", body: stored } : null) },
  });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

/** A 100 BPM groove of two bars as MP3 (Debian's lame), as a producer's dropped MP3. */
function grooveMp3(): Uint8Array {
  const folder = mkdtempSync(join(tmpdir(), "session-mp3-"));
  try {
    const wav = join(folder, "kit.wav");
    writeFileSync(wav, base64ToBytes(grooveWav(100, 2))!);
    return new Uint8Array(readFileSync(encodeWav(wav, "mp3")));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/** A WAV in base64 with every sample multiplied by `gain`. */
function scaled(base64: string, gain: number): AudioData {
  const audio = readWav(base64ToBytes(base64)!)!;
  const channels = Array.from({ length: audio.numberOfChannels }, (_, c) =>
    audio.getChannelData(c).map((sample) => sample * gain),
  );
  return makeAudioData(channels, audio.sampleRate);
}

/** The largest sample's size over every channel. */
function peak(audio: AudioData): number {
  let most = 0;
  for (let c = 0; c < audio.numberOfChannels; c++)
    for (const sample of audio.getChannelData(c)) most = Math.max(most, Math.abs(sample));
  return most;
}

/** A described fill as the page makes one, and as My Fills stores it. */
const DESCRIBED = parseMyFills(JSON.stringify([{ id: "described-7", spec: STUB_SPEC }]))[0];

/**
 * Opens the page with the fake bridge answering "ready" with `offer` after `answerAfterMs` (never
 * with null; "whenHeld": once the first starter waits for the answer); `myFills` is what this
 * device's My Fills holds as the page starts. The page's clock at "ready", at the answer and at
 * each "previewBuffer" is kept as `__times`.
 */
async function open(
  offer: Record<string, unknown>,
  myFills?: string,
  answerAfterMs: number | null | "whenHeld" = 0,
  // As the native side opens the page: saying when there is a session to restore.
  query = offer.restore === true ? "&restore=1" : "",
  /** More of the test's own set-up, run before the page's script. */
  beforeStart?: (page: Page) => Promise<unknown>,
): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1020, height: 810 } });
  await installFakeBackend(page);
  if (myFills !== undefined)
    await page.addInitScript(([key, value]) => window.localStorage.setItem(key, value), [
      STORAGE_KEYS.myFills,
      myFills,
    ] as const);
  await page.addInitScript(
    ([answer, after]) => {
      type Backend = {
        emitEvent(id: string, record: unknown): void;
        __deliver(id: string, record: unknown): void;
      };
      const backend = (window as unknown as { __JUCE__: { backend: Backend } }).__JUCE__.backend;
      const emit = backend.emitEvent.bind(backend);
      const times: number[] = [];
      (window as { __uiStateTimes?: number[] }).__uiStateTimes = times;
      const moments: { ready?: number; offer?: number; phrases: number[] } = { phrases: [] };
      (window as { __times?: typeof moments }).__times = moments;
      backend.emitEvent = (id, record) => {
        emit(id, record);
        const type = id === "zkToNative" ? (record as { type?: unknown })?.type : null;
        if (type === "uiState") times.push(performance.now());
        if (type === "previewBuffer") moments.phrases.push(performance.now());
        if (type === "ready") {
          moments.ready = performance.now();
          const deliver = () => {
            moments.offer = performance.now();
            backend.__deliver("zkRestore", answer);
          };
          // "whenHeld": once the first starter is held waiting for the answer, or after 900 ms.
          const held = () =>
            performance.getEntriesByName("tamberlo:offer-hold-start").length > 0 ||
            performance.now() - moments.ready! >= 900;
          const whenHeld = () => (held() ? deliver() : setTimeout(whenHeld, 5));
          if (after === "whenHeld") whenHeld();
          else if (after !== null) setTimeout(deliver, after);
        }
      };
    },
    [offer, answerAfterMs] as const,
  );
  await beforeStart?.(page);
  await page.goto(`${server.url}plugin.html?tour=0${query}`);
  return page;
}

const NO_RESTORE = { restore: false };
/** Polls with room for a busy test machine. */
const poll = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 30_000 });
const barReadout = (page: Page) => page.locator(".bar-picker__readout .fp-lcd").innerText();
/** Where the loop came from, as the loop display's second line says before " · ". */
const loopOrigin = async (page: Page) =>
  ((await page.locator(".loop-display__sub").textContent()) ?? "").split(" · ")[0];
const selectedFill = (page: Page) =>
  page.locator('.fp-pad[aria-pressed="true"]').first().getAttribute("data-fill-id");
/** A sent record, as far as these tests read it. */
interface SentRecord {
  readonly loop?: { readonly kind: string; readonly name: string } | null;
  readonly bar?: number;
  readonly fill?: unknown;
  readonly lane?: unknown;
  readonly laneRead?: boolean;
  readonly outputPosition?: number;
}
const records = async (page: Page) =>
  (await sentOfType(page, "uiState")).map((m) => JSON.parse(String(m.json)) as SentRecord);
const lastRecord = async (page: Page) => (await records(page)).at(-1);

/** A file dropped on the plugin window, read through the native side as it does. */
async function dropThroughNative(page: Page, name: string, base64: string): Promise<void> {
  await answerDragPathsAtOnce(page, [`/home/me/${name}`]);
  const reads = (await sentOfType(page, "readSample")).length;
  await deliverNative(page, "zkFileDrag", { phase: "drop", names: [name] });
  await poll(async () => (await sentOfType(page, "readSample")).length).toBe(reads + 1);
  const read = (await sentOfType(page, "readSample")).at(-1)!;
  await deliverNative(page, "zkSampleData", { id: read.id, base64 });
}

async function ready(page: Page): Promise<void> {
  await poll(() => page.getByRole("button", { name: "Play the phrase" }).isEnabled()).toBe(true);
  await libraryBuilt(page);
}

describe("sending the session", () => {
  test("a starter is sent by name once and the record follows the bar, coalesced", async () => {
    const page = await open(NO_RESTORE);
    await ready(page);
    await poll(async () => (await lastRecord(page))?.loop?.kind).toBe("starter");
    const demo = await sentOfType(page, "sourceAudio");
    expect(demo).toHaveLength(1);
    expect(demo[0]).toMatchObject({ demo: true, wavBase64: "", name: await loopTitle(page) });
    const before = (await records(page)).length;
    // Five bar changes in one turn, then one more after a pause.
    await page.evaluate(() => {
      const key = (name: string) =>
        document.querySelector<HTMLButtonElement>(`button[aria-label="${name}"]`)!;
      for (let i = 0; i < 5; i++) key(i % 2 === 0 ? "Next bar" : "Previous bar").click();
    });
    await poll(() => barReadout(page)).toMatch(/^2 \//);
    await poll(async () => (await lastRecord(page))?.bar).toBe(1);
    await new Promise((resolve) => setTimeout(resolve, 700));
    expect((await records(page)).length - before).toBeLessThanOrEqual(2);
    await page.getByRole("button", { name: "Previous bar" }).click();
    await poll(async () => (await lastRecord(page))?.bar).toBe(0);
    const times = await page.evaluate(
      () => (window as { __uiStateTimes?: number[] }).__uiStateTimes ?? [],
    );
    for (let i = 1; i < times.length; i++)
      expect(times[i] - times[i - 1]).toBeGreaterThanOrEqual(UI_STATE_INTERVAL_MS - 5);
    expect(await sentOfType(page, "sourceAudio")).toHaveLength(1);
    expect(await sentOfType(page, "sourceAudioBegin")).toEqual([]);
    await page.close();
  });

  test("a dropped WAV is uploaded once in chunks holding its bytes, its record only after them", async () => {
    const page = await open(NO_RESTORE);
    await ready(page);
    await poll(async () => (await lastRecord(page))?.loop?.kind).toBe("starter");
    // The last record went out long enough ago that the next one may go at once.
    await new Promise((resolve) => setTimeout(resolve, UI_STATE_INTERVAL_MS + 200));
    const wav = grooveWav(100, 4);
    await dropThroughNative(page, "kit 100bpm.wav", wav);
    await poll(() => loopTitle(page)).toBe("kit 100bpm.wav");
    await poll(async () => (await sentOfType(page, "sourceAudioEnd")).length).toBe(1);
    const [begin] = await sentOfType(page, "sourceAudioBegin");
    expect(begin).toMatchObject({ name: "kit 100bpm.wav", bpm: 100 });
    const chunks = (await sentOfType(page, "sourceAudioChunk")).filter((c) => c.id === begin.id);
    const joined = chunks.flatMap((c) => [...base64ToBytes(String(c.data))!]);
    expect(Buffer.from(joined).toString("base64")).toBe(wav);
    await page.getByRole("button", { name: "Next bar" }).click();
    await poll(async () => (await lastRecord(page))?.loop).toEqual({
      kind: "file",
      name: "kit 100bpm.wav",
    });
    await new Promise((resolve) => setTimeout(resolve, 700));
    expect(await sentOfType(page, "sourceAudioBegin")).toHaveLength(1);
    // A window closed mid-upload keeps the loop before it: no record names the new loop before
    // its last chunk.
    const order = (await sentMessages(page))
      .map((m) => m.record)
      .filter((r) => r?.type === "sourceAudioEnd" || r?.type === "uiState")
      .map((r) =>
        r.type === "uiState" ? (JSON.parse(String(r.json)) as SentRecord).loop?.name : "end",
      );
    expect(order.indexOf("kit 100bpm.wav")).toBeGreaterThan(order.indexOf("end"));
    await page.close();
  }, 120_000);
});

describe("restoring the session", () => {
  const record = (fields: Record<string, unknown>) =>
    JSON.stringify({ version: 1, followHost: true, bar: 1, ...fields });

  const groove = () => base64ToBytes(grooveWav(100, 2));
  /** A kept loop of `kind` named `name`, with its record on bar 2. */
  const kept = (kind: string, name: string, fields: Record<string, unknown> = {}) => ({
    uiState: record({ loop: { kind, name }, ...fields }),
    name,
    demo: kind === "starter",
  });

  test.each([
    {
      name: "a starter",
      offer: kept("starter", "Dusty Crates — boom-bap"),
      stored: () => null,
      title: "Dusty Crates — boom-bap",
      kind: "starter",
      origin: /^Starter \d+ of \d+$/,
    },
    {
      name: "a dropped WAV",
      offer: kept("file", "kit.wav", { loopBpm: 100 }),
      stored: groove,
      title: "kit.wav",
      kind: "file",
      origin: /^Your file$/,
    },
    {
      name: "a dropped MP3",
      offer: kept("file", "kit.mp3"),
      stored: grooveMp3,
      title: "kit.mp3",
      kind: "file",
      origin: /^Your file$/,
    },
    {
      name: "a Korvex loop",
      offer: kept("korvex", "Crate Seven — 100 BPM", { loopBpm: 100, loopBpmFixed: true }),
      stored: groove,
      title: "Crate Seven — 100 BPM",
      kind: "korvex",
      origin: /^From the Korvex$/,
    },
    {
      name: "a capture",
      offer: kept("capture", "Capture 3 — 100 BPM"),
      stored: groove,
      title: "Capture 3 — 100 BPM",
      kind: "capture",
      origin: /^DAW capture$/,
    },
    {
      name: "a record from a newer version",
      offer: {
        uiState: record({ version: 7, loop: { kind: "file", name: "kit.wav" }, glitter: [1] }),
        name: "kit.wav",
        demo: false,
      },
      stored: groove,
      title: "kit.wav",
      kind: "file",
      origin: /^Your file$/,
    },
    {
      name: "a damaged record (the kept loop by its name)",
      offer: { uiState: "{not json", name: "kit.wav", demo: false },
      stored: groove,
      title: "kit.wav",
      kind: "file",
      origin: /^Your file$/,
      bar: "1 / 2",
    },
    {
      // The window closed while a new loop's bytes were on their way, after its record: the kept
      // loop is the one before, and the record's bar belongs to the other loop.
      name: "a record naming a loop whose bytes never arrived",
      offer: { ...kept("file", "new.wav"), name: "kit.wav" },
      stored: groove,
      title: "kit.wav",
      kind: "file",
      origin: /^Your file$/,
      bar: "1 / 2",
    },
  ])("$name comes back labelled as it was, on its bar, nothing sent before", async (row) => {
    stored = row.stored();
    const page = await open({ restore: true, bpm: 100, ...row.offer });
    await ready(page);
    await poll(() => loopTitle(page)).toBe(row.title);
    await poll(() => barReadout(page)).toMatch(
      new RegExp(`^${(row.bar ?? "2 /").replace("/", "\\/")}`),
    );
    expect(await loopOrigin(page)).toMatch(row.origin);
    await poll(async () => (await lastRecord(page))?.loop).toEqual({
      kind: row.kind,
      name: row.title,
    });
    // The restored loop is the kept one: never uploaded again.
    expect(await sentOfType(page, "sourceAudioBegin")).toEqual([]);
    expect(await sentOfType(page, "sourceAudio")).toEqual([]);
    expect((await records(page)).every((r) => r.loop?.name === row.title)).toBe(true);
    await page.close();
  });

  test("a chosen fill comes back selected", async () => {
    stored = null;
    const probe = await open(NO_RESTORE);
    await ready(probe);
    const fillId = await probe.locator(".fp-pad[data-fill-id]").nth(3).getAttribute("data-fill-id");
    await probe.close();
    const page = await open({
      restore: true,
      uiState: record({
        loop: { kind: "starter", name: "Tamberlo Break — funk break" },
        bar: 0,
        fill: { kind: "builtIn", id: fillId },
      }),
      name: "Tamberlo Break — funk break",
      demo: true,
    });
    await ready(page);
    await poll(() => selectedFill(page)).toBe(fillId);
    await page.close();
  });

  test.each([
    {
      name: "a described fill, with its picture, and the level lane with Read off",
      fill: { kind: "described", fill: DESCRIBED },
      myFills: undefined,
      lane: true,
    },
    {
      name: "one of My Fills",
      fill: { kind: "myFills", id: DESCRIBED.id, fill: DESCRIBED },
      myFills: JSON.stringify([{ id: DESCRIBED.id, spec: DESCRIBED.spec }]),
      lane: false,
    },
    {
      name: "one of My Fills that this device's My Fills no longer holds",
      fill: { kind: "myFills", id: DESCRIBED.id, fill: DESCRIBED },
      myFills: "[]",
      lane: false,
      // Kept as what it now is on this device: a described fill of this session.
      recorded: { kind: "described", fill: DESCRIBED },
    },
  ])(
    "$name comes back",
    async (row) => {
      stored = null;
      const lane = Array.from({ length: LANE_SLOTS }, (_, i) => (i % 16) / 16);
      const page = await open(
        {
          restore: true,
          uiState: record({
            loop: { kind: "starter", name: "Tamberlo Break — funk break" },
            bar: 0,
            fill: row.fill,
            libraryPage: row.myFills ? MY_FILLS_PAGE : 1,
            ...(row.lane ? { lane, laneRead: false, outputPosition: 0.3 } : {}),
          }),
          name: "Tamberlo Break — funk break",
          demo: true,
        },
        row.myFills,
      );
      await ready(page);
      await poll(() => selectedFill(page)).toBe(DESCRIBED.id);
      const pad = page.locator(`.fp-pad[data-fill-id="${DESCRIBED.id}"]`).first();
      await poll(() => pad.locator(".fp-pad-graph").getAttribute("data-graph")).toBe("wave");
      await poll(() => page.locator(".phrase-view").innerText()).toContain(
        STUB_SPEC.label.toUpperCase(),
      );
      const read = page.getByRole("button", { name: "Read", exact: true });
      if (row.lane) {
        expect(await read.isEnabled()).toBe(true);
        expect(await read.getAttribute("aria-pressed")).toBe("false");
        const last = (await lastRecord(page))!;
        expect(last).toMatchObject({ lane, laneRead: false, outputPosition: 0.3 });
      } else {
        expect(await read.isEnabled()).toBe(false);
      }
      // Kept as My Fills keeps a fill: its id and spec.
      const recorded = row.recorded ?? row.fill;
      await poll(async () => (await lastRecord(page))?.fill).toEqual({
        ...recorded,
        fill: { id: DESCRIBED.id, spec: DESCRIBED.spec },
      });
      await page.close();
    },
    120_000,
  );

  test("a kept loop that cannot be decoded falls back to a starter and keeps the record", async () => {
    stored = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]);
    const page = await open({
      restore: true,
      uiState: record({ loop: { kind: "file", name: "broken.wav" } }),
      name: "broken.wav",
      demo: false,
    });
    await ready(page);
    await poll(() => statusText(page)).toContain("couldn't read the loop kept in the project");
    await new Promise((resolve) => setTimeout(resolve, 700));
    expect(await sentOfType(page, "uiState")).toEqual([]);
    expect(await sentOfType(page, "sourceAudio")).toEqual([]);
    // Another loop ends the hold: it is sent as usual.
    await dropThroughNative(page, "new.wav", grooveWav(100, 2));
    await poll(async () => (await lastRecord(page))?.loop?.name).toBe("new.wav");
    await page.close();
  });
});

describe("a restored play-at tempo", () => {
  test("is stretched by the native side even when it answers after the usual wait", async () => {
    stored = base64ToBytes(grooveWav(100, 2));
    // The native stretch answers later than a fresh stretch of this loop waits (2.24 s), with
    // the loop at half speed and a quarter of the level: a phrase cut from it is told apart
    // from one cut from the page's own stretch by its peak.
    const answer = { afterMs: 3500, base64: wavToBase64(scaled(grooveWav(50, 2), 0.25)) };
    const page = await open(
      {
        restore: true,
        uiState: JSON.stringify({
          version: 1,
          followHost: false,
          bar: 0,
          loop: { kind: "file", name: "kit.wav" },
          loopBpm: 100,
          playAtBpm: 50,
        }),
        name: "kit.wav",
        demo: false,
      },
      undefined,
      0,
      "&restore=1",
      (page) =>
        page.addInitScript(({ afterMs, base64 }) => {
          type Backend = {
            emitEvent(id: string, record: unknown): void;
            __deliver(id: string, record: unknown): void;
          };
          const backend = (window as unknown as { __JUCE__: { backend: Backend } }).__JUCE__
            .backend;
          const emit = backend.emitEvent.bind(backend);
          backend.emitEvent = (id, record) => {
            emit(id, record);
            const message = record as { type?: string; reqId?: unknown };
            if (id === "zkToNative" && message.type === "stretchAudio")
              setTimeout(
                () => backend.__deliver("zkStretchResult", { reqId: message.reqId, base64 }),
                afterMs,
              );
          };
        }, answer),
    );
    await poll(async () => (await sentOfType(page, "previewBuffer")).length).toBeGreaterThan(0);
    const [phrase] = await sentOfType(page, "previewBuffer");
    expect(Number(phrase.loopEndSec)).toBeCloseTo(2 * (240 / 50), 3);
    expect(await sentOfType(page, "stretchAudio")).toHaveLength(1);
    const loudest = peak(readWav(base64ToBytes(grooveWav(100, 2))!)!);
    expect(peak(readWav(base64ToBytes(String(phrase.base64))!)!)).toBeLessThan(loudest * 0.4);
    await page.close();
  }, 60_000);
});

describe("the first phrase and the restore offer", () => {
  interface Moments {
    readonly ready?: number;
    readonly offer?: number;
    readonly phrases: readonly number[];
  }
  const moments = (page: Page) =>
    page.evaluate(() => (window as { __times?: Moments }).__times ?? { phrases: [] });
  /** When the starter's hand-over was held and let go, on the page's clock (null: never). */
  const hold = (page: Page) =>
    page.evaluate(() =>
      ["start", "end"].map(
        (name) => performance.getEntriesByName(`tamberlo:offer-hold-${name}`)[0]?.startTime ?? null,
      ),
    );

  test("an offer that comes after the starter is ready: only the kept loop's phrase is sent", async () => {
    stored = base64ToBytes(grooveWav(100, 2));
    // The answer comes once the decoded starter is held for it (or, on a machine too slow to
    // decode it by then, 900 ms after "ready", inside the 1 s wait: the restore keeps it out).
    const page = await open(
      {
        restore: true,
        uiState: JSON.stringify({
          version: 1,
          followHost: true,
          bar: 1,
          loop: { kind: "file", name: "kit.wav" },
        }),
        name: "kit.wav",
        bpm: 100,
        demo: false,
      },
      undefined,
      "whenHeld",
    );
    await ready(page);
    await poll(() => loopTitle(page)).toBe("kit.wav");
    await poll(() => barReadout(page)).toMatch(/^2 \//);
    await new Promise((resolve) => setTimeout(resolve, 700));
    // One phrase: the kept loop's on its bar; neither the starter's nor the kept loop's first bar.
    const sent = await moments(page);
    expect(sent.phrases).toHaveLength(1);
    expect(sent.phrases[0]).toBeGreaterThan(sent.offer!);
    const [phrase] = await sentOfType(page, "previewBuffer");
    expect(phrase.loopEndSec).toBeCloseTo((2 * 240) / 100, 4);
    const [start] = await hold(page);
    console.log(
      `an offer ${(sent.offer! - sent.ready!).toFixed(0)} ms after "ready": the starter ${start === null ? "was not yet decoded" : `was held from ${(start - sent.ready!).toFixed(0)} ms`}`,
    );
    await page.close();
  });

  test.each([
    { name: "nothing to restore (a fresh start)", answerAfterMs: 0, query: "", waits: false },
    {
      name: "a session to restore, the native side never answering",
      answerAfterMs: null,
      query: "&restore=1",
      waits: true,
    },
  ])("$name: the starter's phrase is sent", async ({ name, answerAfterMs, query, waits }) => {
    stored = null;
    const page = await open(NO_RESTORE, undefined, answerAfterMs, query);
    await poll(async () => (await moments(page)).phrases.length).toBeGreaterThan(0);
    const sent = await moments(page);
    const [start, end] = await hold(page);
    const heldMs = start !== null && end !== null ? end - start : 0;
    const waitedMs = sent.phrases[0] - sent.ready!;
    if (waits) expect(waitedMs).toBeGreaterThanOrEqual(OFFER_WAIT_MS - 20);
    else expect([start, end]).toEqual([null, null]);
    console.log(
      `${name}: the starter held ${heldMs.toFixed(0)} ms; "ready" to the first phrase ${waitedMs.toFixed(0)} ms`,
    );
    await page.close();
  });
});

describe("figures", () => {
  test("page start to a playable phrase, without and with a restore", async () => {
    stored = base64ToBytes(grooveWav(100, 4));
    const offers = {
      fresh: NO_RESTORE,
      "restored starter": {
        restore: true,
        uiState: JSON.stringify({
          version: 1,
          loop: { kind: "starter", name: "Dusty Crates — boom-bap" },
        }),
        name: "Dusty Crates — boom-bap",
        demo: true,
      },
      "restored WAV": {
        restore: true,
        uiState: JSON.stringify({ version: 1, bar: 2 }),
        name: "kit.wav",
        demo: false,
      },
    };
    for (const [name, offer] of Object.entries(offers)) {
      const began = Date.now();
      const page = await open(offer);
      const play = page.getByRole("button", { name: "Play the phrase" });
      await expect.poll(() => play.isEnabled(), { timeout: 30_000, interval: 10 }).toBe(true);
      console.log(`page start to a playable phrase, ${name}: ${Date.now() - began} ms`);
      await page.close();
    }
  });
});
