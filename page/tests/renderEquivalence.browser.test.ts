/**
 * The engine's own mixer against the Web Audio graph it stands in for: the same fills rendered
 * by `mixFill` in node and by an OfflineAudioContext in Chromium (buffer sources with playback
 * rates and glides, gain nodes, a value curve fading the bar), compared sample by sample.
 */
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { makeAudioData, type AudioData } from "../engine/core/audioData.ts";
import { fadeOutLength } from "../engine/render/cutFades.ts";
import type { FillRender } from "../engine/render/fillTypes.ts";
import { builtInFills } from "../engine/library/builtInFills.ts";
import { planFill } from "../engine/render/planFill.ts";
import { holdPeak } from "../engine/render/peakLevel.ts";
import { barFadeCurve, FINAL_TAIL_SEC, mixFill } from "../engine/render/renderFill.ts";
import { sliceAudio } from "../engine/render/sliceBuffers.ts";
import { speakerMix } from "../engine/render/speakerMix.ts";
import { analysisOfLoop } from "../engine/testing/fillFixtures.ts";
import { syntheticLoop } from "../engine/testing/syntheticLoop.ts";
import { launchChromium } from "./chromium.ts";

/** What the page needs to build the graph: plain arrays and numbers. */
interface GraphJob {
  rate: number;
  channels: number;
  frames: number;
  bar: number[][];
  barDurationSec: number;
  fillStart: number;
  fadeSec: number;
  curve: number[];
  steps: {
    audio: number[][];
    startSec: number;
    gain: number;
    rate: number;
    rateEnd?: number;
    durSec: number;
  }[];
}

let browser: Browser;
let page: Page;

beforeAll(async () => {
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto("about:blank");
});

afterAll(async () => {
  await browser?.close();
});

/**
 * The graph plays every channel of the bar; its output has two (one for a mono bar), so the
 * platform mixes more channels down by its speaker rules.
 */
function graphJob(bar: AudioData, plan: FillRender): GraphJob {
  const rate = bar.sampleRate;
  const channels = bar.numberOfChannels;
  return {
    rate,
    channels,
    frames: Math.ceil((plan.unitSec + FINAL_TAIL_SEC) * rate),
    bar: Array.from({ length: channels }, (_, c) => Array.from(bar.getChannelData(c))),
    barDurationSec: bar.duration,
    fillStart: plan.fillStart,
    fadeSec: Math.min(
      plan.fillStart,
      fadeOutLength(speakerMix(bar).getChannelData(0), Math.round(plan.fillStart * rate), rate),
    ),
    curve: Array.from(barFadeCurve()),
    steps: plan.hits.map((step) => ({
      audio: sliceAudio(bar, step.slice, step.reverse, channels).map((channel) =>
        Array.from(channel),
      ),
      startSec: plan.fillStart + step.at,
      gain: step.gain,
      rate: step.rate,
      rateEnd: step.rateEnd,
      durSec: step.slice.dur,
    })),
  };
}

/** Renders the job through an OfflineAudioContext in the page; returns its channels. */
async function renderInBrowser(job: GraphJob): Promise<Float32Array[]> {
  const channels = await page.evaluate(async (job: GraphJob) => {
    const context = new OfflineAudioContext(Math.min(2, job.channels), job.frames, job.rate);
    const bufferOf = (data: number[][]) => {
      const buffer = context.createBuffer(data.length, data[0].length, job.rate);
      data.forEach((channel, c) => buffer.copyToChannel(Float32Array.from(channel), c));
      return buffer;
    };
    if (job.fillStart > 0) {
      const source = context.createBufferSource();
      source.buffer = bufferOf(job.bar);
      const fade = context.createGain();
      fade.gain.setValueCurveAtTime(
        Float32Array.from(job.curve),
        job.fillStart - job.fadeSec,
        job.fadeSec,
      );
      source.connect(fade).connect(context.destination);
      source.start(0);
      source.stop(Math.min(job.barDurationSec, job.fillStart + 0.02));
    }
    for (const step of job.steps) {
      const source = context.createBufferSource();
      source.buffer = bufferOf(step.audio);
      source.playbackRate.value = step.rate;
      if (step.rateEnd !== undefined && step.rateEnd !== null) {
        source.playbackRate.setValueAtTime(step.rate, step.startSec);
        source.playbackRate.linearRampToValueAtTime(step.rateEnd, step.startSec + step.durSec);
      }
      const gain = context.createGain();
      gain.gain.value = step.gain;
      source.connect(gain).connect(context.destination);
      source.start(step.startSec);
    }
    const rendered = await context.startRendering();
    return Array.from({ length: rendered.numberOfChannels }, (_, c) =>
      Array.from(rendered.getChannelData(c)),
    );
  }, job);
  return channels.map((channel) => Float32Array.from(channel));
}

/** Largest absolute difference and signal-to-difference ratio in dB over every channel. */
function compare(reference: Float32Array[], ours: AudioData): { maxDiff: number; snrDb: number } {
  let maxDiff = 0;
  let signal = 0;
  let noise = 0;
  reference.forEach((channel, c) => {
    const mine = ours.getChannelData(c);
    for (let n = 0; n < channel.length; n++) {
      const diff = channel[n] - mine[n];
      maxDiff = Math.max(maxDiff, Math.abs(diff));
      signal += channel[n] * channel[n];
      noise += diff * diff;
    }
  });
  return { maxDiff, snrDb: noise === 0 ? Infinity : 10 * Math.log10(signal / noise) };
}

const loop = syntheticLoop({ bpm: 112, sampleRate: 44100, channels: 2, seed: 7 });
const analysis = analysisOfLoop(loop, 112);

// A kit fill with pitch and a bar fade, glides down and up, a reversed glide, falling rates and
// a whole-bar fill at half and double speed: every feature the mixer stands in for. Measured on
// Chromium 156: fills at steady rates match to 145..155 dB (differences about 1e-7); glides to
// 73..91 dB (largest difference about 5e-4), the rest being the platform's own float rounding of
// the automation ramp, which shifts a long glide's read position by a small part of a sample.
test.each(["paradiddle", "tapestop", "riser", "rewind", "nosedive", "halfdouble"])(
  "'%s' mixes as the Web Audio graph does",
  async (id) => {
    const spec = builtInFills.find((fill) => fill.id === id);
    if (!spec) throw new Error(`no fill ${id}`);
    const plan = planFill(analysis, spec, loop.audio);
    expect(plan.hits.length).toBeGreaterThan(0);
    const reference = await renderInBrowser(graphJob(loop.audio, plan));
    holdPeak(reference, Math.round(plan.fillStart * loop.audio.sampleRate));
    const ours = mixFill(loop.audio, plan);
    const { maxDiff, snrDb } = compare(reference, ours);
    console.log(`${id}: max difference ${maxDiff.toExponential(2)}, SNR ${snrDb.toFixed(1)} dB`);
    expect(snrDb).toBeGreaterThan(60);
  },
);

// Quad and 5.1 stems: the graph mixes every channel down to stereo, and so must the mixer (a
// renderer that read the first two channels only would lose the centre and the surrounds).
test.each([4, 6])("a %i-channel loop mixes as the Web Audio graph does", async (channelCount) => {
  const stem = syntheticLoop({ bpm: 112, sampleRate: 44100, channels: 2, seed: 7 });
  const [left, right] = [stem.audio.getChannelData(0), stem.audio.getChannelData(1)];
  // Every channel differs, so a mixer that dropped or misweighted one would show.
  const channels = Array.from({ length: channelCount }, (_, c) =>
    Float32Array.from(c % 2 ? right : left, (x, n) => x * (0.3 + 0.15 * c) * (n % 3 ? 1 : -1)),
  );
  const bar = makeAudioData(channels, 44100);
  const spec = builtInFills.find((fill) => fill.id === "paradiddle")!;
  const plan = planFill(analysis, spec, bar);
  const reference = await renderInBrowser(graphJob(bar, plan));
  expect(reference).toHaveLength(2);
  holdPeak(reference, Math.round(plan.fillStart * bar.sampleRate));
  const { snrDb } = compare(reference, mixFill(bar, plan));
  console.log(`${channelCount} channels: SNR ${snrDb.toFixed(1)} dB`);
  expect(snrDb).toBeGreaterThan(60);
});
