import { describe, expect, test, vi } from "vitest";
import { makeAudioData, makeSilence, type AudioData } from "../../engine/core/audioData.ts";
import { findLoopInCapture, type LoopWindow } from "../../engine/analysis/findLoopInCapture.ts";
import { estimateTempo } from "../../engine/analysis/tempo.ts";
import { trimLoop } from "../../engine/analysis/trimLoop.ts";
import type { LoopSource } from "../../engine/intake/loopSource.ts";
import { syntheticLoop, type DrumPattern } from "../../engine/testing/syntheticLoop.ts";
import {
  CAPTURE_FAILED,
  FINDING_LOOP,
  captureName,
  capturedStatus,
  captureTempo,
  createCaptureTaker,
  type CaptureTakeDeps,
} from "./captureTake.ts";

const RATE = 48000;
const twoBars: LoopWindow = { startSec: 0.5, endSec: 5.3, bars: 2, score: 0.9 };

describe("names and texts", () => {
  test.each([
    [3, twoBars, "DAW capture 3 · auto-loop 2 bars", 100, "captured · 2 bars at 100 BPM"],
    [
      12,
      { ...twoBars, bars: 8 },
      "DAW capture 12 · auto-loop 8 bars",
      99.5,
      "captured · 8 bars at 100 BPM",
    ],
    [1, null, "DAW capture 1", 120, "captured · 120 BPM"],
    [2, null, "DAW capture 2", 87.4, "captured · 87 BPM"],
  ])("take %i", (id, loop, name, bpm, status) => {
    expect(captureName(id, loop)).toBe(name);
    expect(capturedStatus(bpm, loop)).toBe(status);
  });

  test.each([
    [100, 93.2, 100],
    [0, 93.2, 93.2],
    [0, null, 120],
    [-5, null, 120],
    [Number.NaN, 0, 120],
  ])("host %f, estimate %s: tempo %f", (host, estimate, bpm) => {
    expect(captureTempo(host, () => estimate)).toBe(bpm);
  });
});

/** Fake deps around a take; records what the shell would see. */
function harness(
  take: AudioData | Error,
  found: LoopWindow | null = null,
  overrides: Partial<CaptureTakeDeps> = {},
) {
  const statuses: string[] = [];
  const handed: LoopSource[] = [];
  const deps: CaptureTakeDeps = {
    fetchBytes: vi.fn(async (url: string) => {
      if (take instanceof Error) throw take;
      return new TextEncoder().encode(url).buffer;
    }),
    decode: vi.fn(async () => take as AudioData),
    estimateTempo: vi.fn(() => null),
    findLoop: vi.fn(() => found),
    trim: vi.fn((audio: AudioData) => audio),
    setStatus: (text) => statuses.push(text),
    handOver: (source) => handed.push(source),
    ...overrides,
  };
  return { deps, statuses, handed, taker: createCaptureTaker(deps) };
}

describe("the once-per-id rule", () => {
  test("each new id is fetched once; 0 and repeats with another host tempo do nothing", async () => {
    const { deps, taker, handed } = harness(makeSilence(1, RATE, RATE), twoBars);
    expect(taker.receive(0, 100)).toBeNull();
    await taker.receive(4, 100);
    expect(taker.receive(4, 140)).toBeNull();
    expect(taker.receive(4, 0)).toBeNull();
    await taker.receive(5, 90);
    expect(deps.fetchBytes).toHaveBeenCalledTimes(2);
    expect(vi.mocked(deps.fetchBytes).mock.calls).toEqual([
      ["capture.wav?id=4"],
      ["capture.wav?id=5"],
    ]);
    expect(handed.map((s) => [s.id, s.bpm, s.name])).toEqual([
      [4, 100, "DAW capture 4 · auto-loop 2 bars"],
      [5, 90, "DAW capture 5 · auto-loop 2 bars"],
    ]);
    expect(taker.lastHandled()).toBe(5);
  });

  test("a loop found is cut out; none found hands the whole take over", async () => {
    const take = makeSilence(2, RATE * 6, RATE);
    const cut = makeSilence(2, RATE, RATE);
    const found = harness(take, twoBars);
    vi.mocked(found.deps.trim).mockReturnValue(cut);
    await found.taker.receive(1, 100);
    expect(found.deps.trim).toHaveBeenCalledWith(take, 0.5, 5.3);
    expect(found.handed[0].data).toBe(cut);
    expect(found.statuses).toEqual([FINDING_LOOP, "captured · 2 bars at 100 BPM"]);

    const whole = harness(take, null);
    await whole.taker.receive(1, 0);
    expect(whole.deps.trim).not.toHaveBeenCalled();
    expect(whole.handed).toEqual([{ id: 1, name: "DAW capture 1", data: take, bpm: 120 }]);
    expect(whole.statuses).toEqual([FINDING_LOOP, "captured · 120 BPM"]);
  });

  test("a take that cannot be fetched or decoded keeps the previous loop and says so", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const unreachable = harness(new Error("no resource"));
    await unreachable.taker.receive(2, 100);
    expect(unreachable.handed).toEqual([]);
    expect(unreachable.statuses).toEqual([FINDING_LOOP, CAPTURE_FAILED]);

    const undecodable = harness(makeSilence(1, 10, RATE));
    vi.mocked(undecodable.deps.decode).mockRejectedValue(new Error("not audio"));
    await undecodable.taker.receive(3, 100);
    expect(undecodable.handed).toEqual([]);
    expect(undecodable.statuses.at(-1)).toBe(CAPTURE_FAILED);
    // The same id is not tried again.
    expect(undecodable.taker.receive(3, 100)).toBeNull();
    warn.mockRestore();
  });

  test("a newer take that arrives while an older one is read wins", async () => {
    const { deps, taker, handed, statuses } = harness(makeSilence(1, RATE, RATE));
    let release!: () => void;
    vi.mocked(deps.decode).mockImplementationOnce(
      (bytes) =>
        new Promise((resolve) => {
          release = () => resolve(makeSilence(1, bytes.byteLength, RATE));
        }),
    );
    const first = taker.receive(1, 100)!;
    await Promise.resolve();
    await taker.receive(2, 100);
    release();
    await first;
    expect(handed.map((s) => s.id)).toEqual([2]);
    expect(statuses.at(-1)).toBe("captured · 100 BPM");
  });
});

describe("with the engine's own analysis", () => {
  /** A two-bar groove whose bars differ, played `times` times after `leadSec` of silence. */
  function take(times: number, leadSec: number): AudioData {
    const bar = (seed: number, pattern: DrumPattern) =>
      syntheticLoop({ bpm: 100, bars: 1, channels: 1, seed, pattern }).audio.getChannelData(0);
    const a = bar(1, { low: [0, 8, 10], mid: [4, 12], high: [0, 2, 4, 6, 8, 10, 12, 14] });
    const b = bar(2, { low: [0, 6], mid: [4, 10, 12, 14, 15], high: [0, 4, 8] });
    const lead = Math.round(leadSec * RATE);
    const loopLength = a.length + b.length;
    const out = new Float32Array(lead + Math.round(times * loopLength));
    for (let start = lead; start < out.length; start += loopLength) {
      out.set(a.subarray(0, out.length - start), start);
      if (start + a.length < out.length)
        out.set(b.subarray(0, out.length - start - a.length), start + a.length);
    }
    return makeAudioData([out, out], RATE);
  }

  const engineDeps = (audio: AudioData) =>
    harness(audio, null, {
      estimateTempo,
      findLoop: (capture, bpm) => findLoopInCapture(capture, bpm),
      trim: (capture, startSec, endSec) => trimLoop(capture, startSec, endSec),
    });

  test.each([
    // Three plays: a four-bar window repeats as well as a two-bar one, and longer loops are preferred.
    [3, 4],
    // One and a half plays: only two bars fit with their repetition.
    [1.5, 2],
  ])("a two-bar loop played %f times at host 100 BPM", async (times, bars) => {
    const { taker, handed, statuses } = engineDeps(take(times, 0.4));
    await taker.receive(7, 100);
    expect(handed).toHaveLength(1);
    expect(handed[0].name).toBe(`DAW capture 7 · auto-loop ${bars} bars`);
    expect(handed[0].bpm).toBe(100);
    expect((handed[0].data as AudioData).duration).toBeCloseTo(bars * 2.4, 3);
    expect(statuses.at(-1)).toBe(`captured · ${bars} bars at 100 BPM`);
  });

  test("silence with no host tempo loads whole at 120 BPM", async () => {
    const { taker, handed } = engineDeps(makeSilence(2, RATE * 3, RATE));
    await taker.receive(1, 0);
    expect(handed.map((s) => [s.name, s.bpm, (s.data as AudioData).length])).toEqual([
      ["DAW capture 1", 120, RATE * 3],
    ]);
  });
});
