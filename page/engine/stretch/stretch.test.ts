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

/** The RMS of each of `parts` equal spans of `data`, covering all of it. */
function spanRms(data: Float32Array, parts: number): number[] {
  return Array.from({ length: parts }, (_, p) => {
    const from = Math.floor((p * data.length) / parts);
    const to = Math.floor(((p + 1) * data.length) / parts);
    let sum = 0;
    for (let i = from; i < to; i++) sum += data[i] * data[i];
    return Math.sqrt(sum / Math.max(1, to - from));
  });
}

/** The period in frames (64..512) whose autocorrelation over `data` is highest. */
function period(data: Float32Array): number {
  let best = 0;
  let bestLag = 0;
  for (let lag = 64; lag <= 512; lag++) {
    let sum = 0;
    for (let i = 0; i + lag < data.length; i++) sum += data[i] * data[i + lag];
    if (sum > best) [best, bestLag] = [sum, lag];
  }
  return bestLag;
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

  test.each([0.5, 0.8, 1.25, 2])(
    "q %f keeps each attack at its time ÷ q and carries audio in every quarter",
    (q) => {
      const audio = clicks(2, 0.4);
      const out = stretchOnsets(audio, q).getChannelData(0);
      expect(out.length).toBe(Math.round(audio.length / q));
      const attacks: number[] = [];
      for (let at = attackAfter(out, 0); at >= 0; at = attackAfter(out, at + 2400 / q + 1200)) {
        attacks.push(at);
      }
      const expected = [0.1, 0.5, 0.9, 1.3, 1.7].map((t) => Math.round((t * RATE) / q));
      expect(attacks).toHaveLength(expected.length);
      // Segments start a 3 ms pre-roll before the 4 ms analysis frame that holds the attack.
      attacks.forEach((at, k) => expect(Math.abs(at - expected[k])).toBeLessThan(RATE * 0.008));
      const inputLevel = spanRms(audio.getChannelData(0), 1)[0];
      for (const level of spanRms(out, 4)) expect(level).toBeGreaterThan(0.4 * inputLevel);
    },
  );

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
  test.each([0.5, 0.8, 1.25, 2])(
    "q %f gives round(n / q) frames that keep the pitch and the level in every quarter",
    (q) => {
      const input = pad(1.5);
      const out = wsola.stretchWsola(input, q);
      expect(out.length).toBe(Math.round((1.5 * RATE) / q));
      const inputLevel = spanRms(input.getChannelData(0), 1)[0];
      for (let c = 0; c < 2; c++) {
        const data = out.getChannelData(c);
        for (const level of spanRms(data, 4)) {
          expect(level).toBeGreaterThan(0.8 * inputLevel);
          expect(level).toBeLessThan(1.2 * inputLevel);
        }
        // 250 Hz at 48 kHz: a period of 192 frames, wherever in the output it is measured.
        for (let p = 0; p < 4; p++) {
          const quarter = data.subarray((p * data.length) / 4, ((p + 1) * data.length) / 4);
          expect(Math.abs(period(quarter) - 192)).toBeLessThanOrEqual(2);
        }
      }
    },
  );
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
