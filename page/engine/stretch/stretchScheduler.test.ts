import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { makeAudioData, makeSilence, type AudioData } from "../core/audioData.ts";
import { nativeStretchWaitMs, stretchLoop, type StretchResult } from "./stretchLoop.ts";
import {
  HOST_TEMPO_SETTLE_MS,
  StretchScheduler,
  type StretchProgress,
} from "./stretchScheduler.ts";

const loop = makeSilence(2, 4800, 48000);

/** A scheduler whose stretches wait for the test to answer them. */
function harness() {
  const asked: { ratio: number; answer: (audio: AudioData) => void }[] = [];
  const delivered: StretchResult[] = [];
  const progress: (StretchProgress | null)[] = [];
  const scheduler = new StretchScheduler({
    stretch: (_loop, ratio, onPhase) => {
      onPhase("native");
      return new Promise((resolve) => asked.push({ ratio, answer: resolve }));
    },
    deliver: (result) => delivered.push(result),
    progress: (state) => progress.push(state),
  });
  return { scheduler, asked, delivered, progress };
}

const stretched = (frames: number) => makeAudioData([new Float32Array(frames)], 48000);

describe("StretchScheduler", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test("a host tempo ramp (a change every block for 8 s) ends in one stretch of its final tempo", async () => {
    const { scheduler, asked, delivered, progress } = harness();
    let tempo = 120;
    for (let t = 0; t < 8000; t += 10) {
      tempo = 120 + t / 400;
      scheduler.retarget({ loop, ratio: tempo / 120, tempo }, HOST_TEMPO_SETTLE_MS);
      await vi.advanceTimersByTimeAsync(10);
    }
    expect(asked).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(HOST_TEMPO_SETTLE_MS);
    expect(asked.map((a) => a.ratio)).toEqual([tempo / 120]);
    asked[0].answer(stretched(10));
    await vi.advanceTimersByTimeAsync(0);
    expect(delivered.map((d) => [d.tempo, d.audio.length])).toEqual([[tempo, 10]]);
    expect(progress.at(-2)).toEqual({ tempo, phase: "native" });
    expect(progress.at(-1)).toBeNull();
  });

  test("a stretch that a newer tempo overtook is dropped; the same target again is not asked twice", async () => {
    const { scheduler, asked, delivered } = harness();
    scheduler.retarget({ loop, ratio: 1.1, tempo: 132 });
    scheduler.retarget({ loop, ratio: 1.1, tempo: 132 });
    scheduler.retarget({ loop, ratio: 1.2, tempo: 144 });
    expect(asked.map((a) => a.ratio)).toEqual([1.1, 1.2]);
    asked[1].answer(stretched(2));
    asked[0].answer(stretched(1));
    await vi.advanceTimersByTimeAsync(0);
    expect(delivered.map((d) => d.tempo)).toEqual([144]);
  });

  test("a target that needs no stretch is delivered at once as the loop itself", () => {
    const { scheduler, asked, delivered } = harness();
    scheduler.retarget({ loop, ratio: 1, tempo: 120 });
    expect(asked).toHaveLength(0);
    expect(delivered).toEqual([{ loop, ratio: 1, tempo: 120, audio: loop }]);
  });

  test("cancel drops the settling target", async () => {
    const { scheduler, asked, progress } = harness();
    scheduler.retarget({ loop, ratio: 1.1, tempo: 132 }, HOST_TEMPO_SETTLE_MS);
    expect(progress).toEqual([{ tempo: 132, phase: "settling" }]);
    scheduler.cancel();
    await vi.advanceTimersByTimeAsync(1000);
    expect([asked.length, progress.at(-1), scheduler.busy]).toEqual([0, null, false]);
  });
});

describe("stretchLoop's wait for the native stretch", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test("grows with the loop: 2 s plus a twentieth of its length", () => {
    expect(nativeStretchWaitMs(makeSilence(2, 8 * 48000, 48000))).toBe(2400);
    expect(nativeStretchWaitMs(makeSilence(1, 60 * 44100, 44100))).toBe(5000);
  });

  test("a native stretch that does not answer in time gives way to the page's own", async () => {
    const phases: string[] = [];
    const waits: (number | undefined)[] = [];
    const four = makeSilence(2, 8 * 48000, 48000);
    let done: AudioData | null = null;
    void stretchLoop(
      four,
      2,
      (_loop, _ratio, timeoutMs) => {
        waits.push(timeoutMs);
        return new Promise(() => undefined);
      },
      { onPhase: (phase) => phases.push(phase) },
    ).then((audio) => (done = audio));
    await vi.advanceTimersByTimeAsync(2390);
    expect([phases, done]).toEqual([["native"], null]);
    await vi.advanceTimersByTimeAsync(20);
    expect(phases).toEqual(["native", "page"]);
    expect(waits).toEqual([2400]);
    expect(done!.length).toBe(4 * 48000);
  });
});
