import { describe, expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { analysisOfLoop } from "../testing/fillFixtures.ts";
import { syntheticLoop } from "../testing/syntheticLoop.ts";
import { builtInFills } from "../library/builtInFills.ts";
import { assemblePhrase } from "./assemblePhrase.ts";
import { buildFill } from "./buildFills.ts";
import { speakerMix } from "./speakerMix.ts";

/** One frame per channel: channel c holds the value 10^c, so each output names its sources. */
function frameOf(count: number) {
  return makeAudioData(
    Array.from({ length: count }, (_, c) => Float32Array.of(10 ** c)),
    48000,
  );
}

const h = Math.SQRT1_2;

/** Sample-exact equality (a plain loop: deep equality over long arrays is slow). */
function sameSamples(a: Float32Array, b: Float32Array): boolean {
  if (a.length !== b.length) return false;
  for (let n = 0; n < a.length; n++) if (a[n] !== b[n]) return false;
  return true;
}

describe("speakerMix", () => {
  test.each([
    [3, [1, 10]],
    [4, [0.5 * (1 + 100), 0.5 * (10 + 1000)]],
    [5, [1, 10]],
    [6, [1 + h * (100 + 10000), 10 + h * (100 + 100000)]],
    [8, [1, 10]],
  ])("%i channels mix down to %j", (count, [left, right]) => {
    const mixed = speakerMix(frameOf(count));
    expect(mixed.numberOfChannels).toBe(2);
    expect(mixed.getChannelData(0)[0]).toBeCloseTo(left, 2);
    expect(mixed.getChannelData(1)[0]).toBeCloseTo(right, 2);
  });

  test("one or two channels are played as they are", () => {
    for (const count of [1, 2]) {
      const bar = frameOf(count);
      expect(speakerMix(bar)).toBe(bar);
    }
  });

  test("a fill and its phrase on a 5.1 bar are those of the bar's speaker mix", () => {
    const loop = syntheticLoop({ bpm: 100, sampleRate: 48000, channels: 2, seed: 3 });
    const [l, r] = [loop.audio.getChannelData(0), loop.audio.getChannelData(1)];
    const surround = makeAudioData(
      [l, r, l, r, r, l].map((c, i) => c.map((x) => x * (i + 1) * 0.1)),
      48000,
    );
    const analysis = analysisOfLoop(loop, 100);
    const spec = builtInFills.find((fill) => fill.id === "paradiddle")!;
    const fromSurround = buildFill(surround, analysis, spec);
    const fromMix = buildFill(speakerMix(surround), analysis, spec);
    expect(fromSurround.final.numberOfChannels).toBe(2);
    expect(sameSamples(fromSurround.final.getChannelData(1), fromMix.final.getChannelData(1))).toBe(
      true,
    );
    const phrase = assemblePhrase(surround, fromSurround.final, fromSurround.phrase);
    const phraseOfMix = assemblePhrase(speakerMix(surround), fromMix.final, fromMix.phrase);
    expect(sameSamples(phrase.getChannelData(0), phraseOfMix.getChannelData(0))).toBe(true);
  });
});
