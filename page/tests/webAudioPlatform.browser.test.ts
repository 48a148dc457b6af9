/**
 * The Web Audio platform in Chromium: decoding at a chosen rate on an offline context, decoding
 * on a live context, and resampling by offline rendering, through the engine's own decode
 * functions. The engine modules are bundled for the page by Vite at the start of the run.
 */
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "vite";
import { makeAudioData } from "../engine/core/audioData.ts";
import { bytesToBase64 } from "../engine/core/base64.ts";
import { writeWav } from "../engine/export/wavWriter.ts";
import { launchChromium } from "./chromium.ts";

const engineDir = resolve(import.meta.dirname, "../engine");

/** The functions the bundle puts on `window.engine`; each answers a plain summary of the audio. */
const ENTRY = `
import { webAudioPlatform } from "${engineDir}/platform/webAudioPlatform.ts";
import { decodeLoop, decodeResource, resampleBuffer } from "${engineDir}/intake/decodeLoop.ts";
import { makeAudioData } from "${engineDir}/core/audioData.ts";
import { base64ToBytes } from "${engineDir}/core/base64.ts";

function summary(audio) {
  const channels = [];
  for (let c = 0; c < audio.numberOfChannels; c++) {
    const data = audio.getChannelData(c);
    let peak = 0;
    for (let i = 0; i < data.length; i++) peak = Math.max(peak, Math.abs(data[i]));
    channels.push(peak);
  }
  return { rate: audio.sampleRate, length: audio.length, peaks: channels };
}

window.engine = {
  decodeLoop: async (base64, rate) => summary(await decodeLoop(webAudioPlatform, base64ToBytes(base64), rate)),
  decodeResource: async (base64) => summary(await decodeResource(webAudioPlatform, base64ToBytes(base64))),
  decodeLive: async (base64) => summary(await webAudioPlatform.decodeLive(base64ToBytes(base64).buffer)),
  resample: async (samples, fromRate, toRate) =>
    summary(await resampleBuffer(webAudioPlatform, makeAudioData([Float32Array.from(samples)], fromRate), toRate)),
  liveRate: () => { const context = new AudioContext(); const rate = context.sampleRate; context.close(); return rate; },
};
`;

let browser: Browser;
let page: Page;

beforeAll(async () => {
  const dir = mkdtempSync(join(tmpdir(), "tamberlo-platform-"));
  const entry = join(dir, "entry.js");
  writeFileSync(entry, ENTRY);
  let code: string;
  try {
    const output = await build({
      configFile: false,
      logLevel: "silent",
      build: {
        write: false,
        minify: false,
        lib: { entry, formats: ["iife"], name: "tamberloPlatformTest" },
      },
    });
    const first = Array.isArray(output) ? output[0] : output;
    code = (first as { output: { code?: string }[] }).output[0].code!;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto("about:blank");
  await page.addScriptTag({ content: code });
});

afterAll(async () => {
  await browser?.close();
});

/** A 24-bit WAV of a 440 Hz tone at half scale. */
function toneWav(rateHz: number, seconds: number, channels: number): string {
  const length = Math.round(rateHz * seconds);
  const tone = Float32Array.from(
    { length },
    (_, i) => 0.5 * Math.sin((2 * Math.PI * 440 * i) / rateHz),
  );
  return bytesToBase64(
    writeWav(
      makeAudioData(
        Array.from({ length: channels }, () => tone.slice()),
        rateHz,
      ),
      24,
    ),
  );
}

interface Summary {
  rate: number;
  length: number;
  peaks: number[];
}

const call = (name: string, ...args: unknown[]): Promise<Summary> =>
  page.evaluate(
    ([fn, rest]) =>
      (
        window as unknown as { engine: Record<string, (...a: unknown[]) => Promise<Summary>> }
      ).engine[fn](...rest),
    [name, args] as const,
  );

test.each([
  // file rate, channels, target rate
  [44100, 2, 48000],
  [48000, 1, 44100],
  [96000, 2, 48000],
  [22050, 2, 96000],
])(
  "a %i Hz %i-channel file decodes at %i Hz with its channels and level",
  async (rate, channels, target) => {
    const audio = await call("decodeLoop", toneWav(rate, 0.5, channels), target);
    expect(audio.rate).toBe(target);
    expect(Math.abs(audio.length - target * 0.5)).toBeLessThanOrEqual(1);
    expect(audio.peaks).toHaveLength(channels);
    for (const peak of audio.peaks) expect(peak).toBeCloseTo(0.5, 1);
  },
);

test("starter loops and captures decode at 48 kHz", async () => {
  const audio = await call("decodeResource", toneWav(44100, 0.25, 2));
  expect(audio.rate).toBe(48000);
  expect(audio.length).toBe(12000);
});

test("a live context decodes at its own rate", async () => {
  const liveRate = await page.evaluate(() =>
    (window as unknown as { engine: { liveRate(): number } }).engine.liveRate(),
  );
  const audio = await call("decodeLive", toneWav(44100, 0.25, 2));
  expect(audio.rate).toBe(liveRate);
  expect(Math.abs(audio.length - liveRate * 0.25)).toBeLessThanOrEqual(1);
});

test("resampling renders ⌈duration × rate⌉ frames and leaves a buffer at its rate alone", async () => {
  const samples = Array.from(
    { length: 4410 },
    (_, i) => 0.5 * Math.sin((2 * Math.PI * 440 * i) / 44100),
  );
  const up = await call("resample", samples, 44100, 96000);
  expect(up.rate).toBe(96000);
  expect(up.length).toBe(9600);
  expect(up.peaks[0]).toBeCloseTo(0.5, 1);
  const same = await call("resample", samples, 44100, 44100);
  expect(same).toMatchObject({ rate: 44100, length: 4410 });
});

test("bytes that are not audio are refused", async () => {
  await expect(call("decodeLoop", btoa("not audio at all, not at all"), 48000)).rejects.toThrow();
});
