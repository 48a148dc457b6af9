/**
 * Tempo changes in a live session, in Chromium against the built page and the recording fake
 * bridge, whose native stretch answers after a set delay (or never): a host tempo ramp ends in
 * one stretch of its final tempo while the phrase keeps playing, a playing audition takes the new
 * phrase on a bar line, a stopped one at once, a stretch overtaken by a newer tempo is dropped,
 * and a native stretch that does not answer gives way to the page's own after a wait scaled to
 * the loop's length, the status line saying what is going on. While the host plays, a new tempo
 * or another fill carries the audition on armed at a bar line of the new phrase.
 */
import { expect, test } from "vitest";
import type { Page } from "playwright-core";
import type { Browser } from "playwright-core";
import {
  answerDragPaths,
  clearSent,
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

declare global {
  interface Window {
    /** How long the fake native stretch takes to answer; null: it never answers. */
    __fakeStretchDelayMs?: number | null | (() => number);
    /** When each `zkToNative` message went out (performance.now()), by type. */
    __tempoSent?: { type: string; at: number; record: Record<string, unknown> }[];
    /** Every text the status line showed, in order. */
    __statusSeen?: string[];
    /** Moments the screen had no phrase or a pad without its fill, while sampled. */
    __tempoGaps?: string[];
  }
}

/**
 * Opens the screen with a sixteen-bar 240 BPM loop of our own (16 s, bars of 1 s) and makes the fake bridge
 * answer each "stretchAudio" with the loop it was sent after `window.__fakeStretchDelayMs`.
 */
async function openWithLoop(): Promise<Page> {
  const { page } = await openScreen(browser, baseUrl, { waitForLibrary: false });
  await dropFiles(page, [
    { name: "sixteen 240bpm.wav", type: "audio/wav", base64: grooveWav(240, 16) },
  ]);
  await answerDragPaths(page, []);
  await expect.poll(() => loopTitle(page)).toBe("sixteen 240bpm.wav");
  await page.evaluate(() => {
    type Backend = {
      emitEvent(id: string, record: unknown): void;
      __deliver(id: string, record: unknown): void;
    };
    const backend = (window as unknown as { __JUCE__: { backend: Backend } }).__JUCE__.backend;
    const emit = backend.emitEvent.bind(backend);
    window.__statusSeen = [];
    new MutationObserver(() => {
      const text = document.querySelector('[role="status"]')?.textContent ?? "";
      if (window.__statusSeen!.at(-1) !== text) window.__statusSeen!.push(text);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
    window.__fakeStretchDelayMs = 150;
    window.__tempoSent = [];
    backend.emitEvent = (id, record) => {
      emit(id, record);
      const message = record as Record<string, unknown>;
      if (id !== "zkToNative") return;
      window.__tempoSent!.push({
        type: String(message.type),
        at: performance.now(),
        // Without the audio: the test reads this list often, and a loop's base64 is megabytes.
        record: { ...message, base64: undefined },
      });
      const delay = window.__fakeStretchDelayMs;
      if (message.type === "stretchAudio" && delay != null)
        setTimeout(
          () => {
            window.__tempoSent!.push({ type: "answer", at: performance.now(), record: {} });
            backend.__deliver("zkStretchResult", { reqId: message.reqId, base64: message.base64 });
          },
          typeof delay === "function" ? delay() : delay,
        );
    };
  });
  await clearSent(page);
  return page;
}

/** The messages of `type` sent since the page was opened with its loop, with their times. */
function sentAt(page: Page, type: string) {
  return page.evaluate(
    (wanted) => (window.__tempoSent ?? []).filter((m) => m.type === wanted),
    type,
  );
}

/** Seconds from `offsetSec` to the nearest multiple of `barSec`. */
function fromBarLine(offsetSec: number, barSec: number): number {
  const into = offsetSec % barSec;
  return Math.min(into, barSec - into);
}

/** The native side's state pushes for an armed audition dropping in on the host's bar. */
async function dropIn(page: Page): Promise<void> {
  await deliverNative(page, "zkFromNative", { previewArmed: true, previewPlaying: true });
  await deliverNative(page, "zkFromNative", { previewArmed: false, previewPlaying: true });
  await page.getByRole("button", { name: "Stop" }).waitFor();
}

/** The status line's texts since the loop was dropped, in order. */
function statusSeen(page: Page): Promise<string[]> {
  return page.evaluate(() => window.__statusSeen ?? []);
}

/**
 * Delivers host positions from inside the page, one per 10 ms block: the tempo goes from `from`
 * to `to` over `ms`, the host stopped. Meanwhile every block notes a moment without a phrase
 * (the wave's placeholder) or fewer pads with a fill than the block before.
 */
function rampHostTempo(page: Page, from: number, to: number, ms: number): Promise<void> {
  return page.evaluate(
    ([start, end, length]) =>
      new Promise<void>((resolve) => {
        type Backend = { __deliver(id: string, record: unknown): void };
        const backend = (window as unknown as { __JUCE__: { backend: Backend } }).__JUCE__.backend;
        window.__tempoGaps = [];
        const began = performance.now();
        let readyBefore = 0;
        const block = () => {
          const t = Math.min(1, (performance.now() - began) / length);
          backend.__deliver("zkFromNative", { hostBpm: start + (end - start) * t });
          if (document.querySelector(".phrase-view__message")) window.__tempoGaps!.push("phrase");
          const ready = document.querySelectorAll('.fp-pad[data-ready="true"]').length;
          if (ready < readyBefore) window.__tempoGaps!.push(`pads ${readyBefore} → ${ready}`);
          readyBefore = ready;
          if (t < 1) setTimeout(block, 10);
          else resolve();
        };
        block();
      }),
    [from, to, ms] as const,
  );
}

test("tempo changes: a host ramp while playing, a stretch overtaken while stopped, a native stretch that never answers, a new phrase armed on a bar line while the host plays", async () => {
  const page = await openWithLoop();
  await deliverNative(page, "zkFromNative", { hostBpm: 240, hostPlaying: false });
  await page.getByRole("button", { name: "Play the phrase" }).click();
  await page.getByRole("button", { name: "Stop" }).waitFor();
  // The fake stretch answers 100 ms after the playing phrase's next bar line (bars of 1 s).
  await page.evaluate(() => {
    const [play] = window.__tempoSent!.filter((m) => m.type === "previewPlay");
    const startedAt = play.at - Number(play.record.offsetSec) * 1000;
    window.__fakeStretchDelayMs = () => {
      const intoBar = (performance.now() - startedAt) % 1000;
      return 1000 - intoBar + 100;
    };
    window.__tempoSent!.splice(0);
  });
  await rampHostTempo(page, 240, 256, 8000);
  // During the ramp nothing is stretched and the old phrase keeps playing.
  expect(await sentAt(page, "stretchAudio")).toEqual([]);
  expect(await page.evaluate(() => window.__tempoGaps)).toEqual([]);
  await expect
    .poll(async () => (await sentAt(page, "previewBuffer")).length, { timeout: 10_000 })
    .toBe(1);
  const stretches = await sentAt(page, "stretchAudio");
  expect(stretches.map((s) => Number(s.record.ratio))).toEqual([256 / 240]);
  const types = (await page.evaluate(() => window.__tempoSent!.map((m) => m.type))).filter((t) =>
    t.startsWith("preview"),
  );
  expect(types).toEqual(["previewBuffer", "previewPlay"]);
  // Ready just after a bar line, the new phrase waits for the next one (1 s later, begun early
  // by what a swap takes) instead of coming in at once.
  const [answer] = await sentAt(page, "answer");
  const [play] = await sentAt(page, "previewPlay");
  expect(play.at - answer.at).toBeGreaterThan(600);
  expect(play.at - answer.at).toBeLessThan(3500);
  expect(await page.getByRole("button", { name: "Stop" }).isVisible()).toBe(true);
  expect(await page.evaluate(() => window.__tempoGaps)).toEqual([]);
  await page.getByRole("button", { name: "Stop" }).click();
  await page.getByRole("button", { name: "Play the phrase" }).waitFor();
  await page.evaluate(() => window.__tempoSent!.splice(0));
  // The fake answers after 2.5 s (inside the 2.8 s wait): the second tempo arrives while the first is being stretched.
  await page.evaluate(() => {
    window.__fakeStretchDelayMs = 2500;
  });
  await deliverNative(page, "zkFromNative", { hostBpm: 252 });
  await expect.poll(async () => (await sentAt(page, "stretchAudio")).length).toBe(1);
  await deliverNative(page, "zkFromNative", { hostBpm: 264 });
  await expect.poll(async () => (await sentAt(page, "stretchAudio")).length).toBe(2);
  await expect.poll(() => statusSeen(page)).toContain("Stretching to 252.0 BPM…");
  await expect
    .poll(async () => (await sentAt(page, "previewBuffer")).length, { timeout: 10_000 })
    .toBe(1);
  await page.waitForTimeout(300);
  const [buffer] = await sentAt(page, "previewBuffer");
  expect(Number(buffer.record.loopEndSec)).toBeCloseTo(480 / 264, 3);
  expect((await sentAt(page, "previewBuffer")).length).toBe(1);
  // Stopped: the new phrase is loaded from the latest answer, and nothing starts playing.
  const answers = await sentAt(page, "answer");
  expect(buffer.at).toBeGreaterThan(answers.at(-1)!.at);
  expect(await sentAt(page, "previewPlay")).toEqual([]);

  // A native stretch that never answers: the page stretches after 2 s + 16 s / 20.
  await page.evaluate(() => {
    window.__fakeStretchDelayMs = null;
    window.__tempoSent!.splice(0);
  });
  await page.getByRole("button", { name: "Set play-at tempo" }).click();
  const field = page.getByRole("spinbutton", { name: "Play-at tempo in BPM" });
  await field.fill("100");
  await field.press("Enter");
  await expect.poll(() => statusSeen(page)).toContain("Stretching to 100.0 BPM…");
  await expect
    .poll(async () => (await sentAt(page, "previewBuffer")).length, { timeout: 15_000 })
    .toBe(1);
  const [asked] = await sentAt(page, "stretchAudio");
  const [fallback] = await sentAt(page, "previewBuffer");
  expect(fallback.at - asked.at).toBeGreaterThanOrEqual(2800);
  expect(fallback.at - asked.at).toBeLessThan(2800 + 8000);
  expect(Number(fallback.record.loopEndSec)).toBeCloseTo(4.8, 3);
  await expect.poll(() => statusText(page)).not.toContain("Stretching");
  const seen = await statusSeen(page);
  expect(seen.indexOf("Stretching to 100.0 BPM in the page…")).toBeGreaterThan(
    seen.lastIndexOf("Stretching to 100.0 BPM…"),
  );
  expect(await sentAt(page, "previewStop")).toEqual([]);

  // While the host plays, a new tempo and then another fill carry the audition on armed at a bar
  // line of the new phrase: the voice drops in on the host's next bar line.
  await page.evaluate(() => {
    window.__fakeStretchDelayMs = 150;
  });
  await deliverNative(page, "zkFromNative", { hostPlaying: true });
  await page.getByRole("button", { name: "Play the phrase" }).click();
  await page.getByRole("button", { name: "Cancel — waiting for the bar" }).waitFor();
  await dropIn(page);
  await page.evaluate(() => window.__tempoSent!.splice(0));
  await page.getByRole("button", { name: "Set play-at tempo" }).click();
  await field.fill("120");
  await field.press("Enter");
  await expect
    .poll(async () => (await sentAt(page, "previewArm")).length, { timeout: 10_000 })
    .toBe(1);
  const carried = (await page.evaluate(() => window.__tempoSent!)).filter((m) =>
    m.type.startsWith("preview"),
  );
  expect(carried.map((m) => m.type)).toEqual(["previewBuffer", "previewArm"]);
  expect(Number(carried[0].record.loopEndSec)).toBeCloseTo(4, 6);
  expect(fromBarLine(Number(carried[1].record.offsetSec), 2)).toBeLessThan(1e-6);
  await dropIn(page);
  await page.waitForTimeout(300);
  await page.evaluate(() => window.__tempoSent!.splice(0));
  await page.locator('.fp-pad[data-ready="true"][aria-pressed="false"]').first().click();
  await expect
    .poll(async () => (await sentAt(page, "previewArm")).length, { timeout: 10_000 })
    .toBe(1);
  const [switched] = await sentAt(page, "previewArm");
  expect(fromBarLine(Number(switched.record.offsetSec), 2)).toBeLessThan(1e-6);
  expect(await sentAt(page, "previewStop")).toEqual([]);
  await page.close();
}, 120_000);
