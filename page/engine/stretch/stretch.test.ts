import { describe, expect, test } from "vitest";
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import { needsStretch, stretchLoop, stretchRatio, workingBuffer } from "./stretchLoop.ts";
import { stretchOnsets } from "./stretchOnsets.ts";
import * as wsola from "./stretchWsola.ts";
import { syntheticLoop } from "../testing/syntheticLoop.ts";

const RATE = 48000;

/** Sample of the first frame whose level passes 0.05 at or after `from`. */
function attackAfter(data: Float32Array, from: number): number {
  for (let i = from; i < data.length; i++) if (Math.abs(data[i]) > 0.05) return i;
  return -1;
}

/** Clicks: a sharp decaying burst every `everySec`. */
function clicks(seconds: number, everySec: number): AudioData {
  const x = new Float32Array(Math.round(seconds * RATE));
  for (let t = 0.1; t < seconds; t += everySec) {
    const s = Math.round(t * RATE);
    for (let i = 0; i < 2400 && s + i < x.length; i++) {
      x[s + i] = 0.8 * Math.exp(-i / 300) * Math.sin(i * 0.7);
    }
  }
  return makeAudioData([x], RATE);
}

/** A steady tone whose period is exactly one 4 ms analysis frame at 48 kHz: no attacks. */
function pad(seconds: number): AudioData {
  const n = Math.round(seconds * RATE);
  const x = Float32Array.from(
    { length: n },
    (_, i) => 0.3 * Math.sin((2 * Math.PI * 250 * i) / RATE),
  );
  return makeAudioData([x, x.slice()], RATE);
}

describe("stretchOnsets", () => {
  test.each([0.5, 2, 0.8, 1.25])("q %f: stereo output of round(n / q) frames", (q) => {
    const { audio } = syntheticLoop({ bars: 1, channels: 1 });
    const out = stretchOnsets(audio, q);
    expect(out.numberOfChannels).toBe(2);
    expect(out.sampleRate).toBe(RATE);
    expect(out.length).toBe(Math.round(audio.length / q));
  });

  test.each([0.5, 2])("q %f keeps each attack at its time ÷ q", (q) => {
    const audio = clicks(2, 0.4);
    const out = stretchOnsets(audio, q).getChannelData(0);
    for (let t = 0.1; t < 2; t += 0.4) {
      const expected = Math.round((t * RATE) / q);
      const found = attackAfter(out, expected - 300);
      // Segments start a 3 ms pre-roll before the 4 ms analysis frame that holds the attack.
      expect(Math.abs(found - expected)).toBeLessThan(RATE * 0.008);
    }
  });

  test("a range is stretched on its own", () => {
    const audio = clicks(2, 0.4);
    const out = stretchOnsets(audio, 0.5, { start: RATE / 2, end: RATE });
    expect(out.length).toBe(RATE);
  });

  test("a sustained pad goes through the WSOLA stretch", () => {
    const audio = pad(1);
    const out = stretchOnsets(audio, 0.5);
    expect(out.length).toBe(2 * RATE);
    const direct = wsola.stretchWsola(audio, 0.5).getChannelData(0);
    expect(out.getChannelData(0).every((v, i) => v === direct[i])).toBe(true);
  });

  test("silence stays silent and never hangs", () => {
    const out = stretchOnsets(makeAudioData([new Float32Array(1000)], RATE), 0.3);
    expect(out.length).toBe(3333);
    expect(out.getChannelData(0).every((v) => v === 0)).toBe(true);
  });
});

describe("stretchWsola", () => {
  test.each([0.5, 2])("q %f gives round(n / q) frames carrying the pad", (q) => {
    const out = wsola.stretchWsola(pad(1.5), q);
    expect(out.length).toBe(Math.round((1.5 * RATE) / q));
    const middle = out.getChannelData(1).subarray(out.length / 4, out.length / 2);
    expect(middle.reduce((m, v) => Math.max(m, Math.abs(v)), 0)).toBeGreaterThan(0.2);
  });
});

describe("stretchLoop", () => {
  const loop = clicks(1, 0.25);

  test("uses the native answer when there is one", async () => {
    const native = makeAudioData([new Float32Array(10)], RATE);
    expect(await stretchLoop(loop, 1.5, async () => native)).toBe(native);
  });

  test.each([
    ["absent", null],
    ["nothing", async () => null],
    ["failing", async () => Promise.reject(new Error("gone"))],
  ])("falls back to the page's own stretch when the native side is %s", async (_name, native) => {
    const out = await stretchLoop(loop, 2, native);
    expect(out.length).toBe(RATE / 2);
  });

  test("decision and pairing", () => {
    expect(stretchRatio(70, 72)).toBeCloseTo(70 / 72, 12);
    expect(stretchRatio(null, 72)).toBe(1);
    expect([needsStretch(1.0019), needsStretch(1.0021), needsStretch(0.997)]).toEqual([
      false,
      true,
      true,
    ]);
    const audio = makeAudioData([new Float32Array(4)], RATE);
    const result = { loop, ratio: 1.5, audio };
    expect(workingBuffer(loop, 1.001, null)).toBe(loop);
    expect(workingBuffer(loop, 1.5, null)).toBeNull();
    expect(workingBuffer(loop, 1.5, result)).toBe(audio);
    expect(workingBuffer(loop, 1.4, result)).toBeNull();
    expect(workingBuffer(clicks(1, 0.25), 1.5, result)).toBeNull();
  });
});
