import { describe, expect, test, vi } from "vitest";
import { makeSilence, type AudioData } from "../../engine/core/audioData.ts";
import type { LoopSource } from "../../engine/intake/loopSource.ts";
import {
  STARTER_FAILED,
  createStarterLoader,
  fetchBytes,
  prefetchAudio,
  prefetchBytes,
  type StarterEntry,
} from "./starterLoader.ts";

const loops: StarterEntry[] = [
  { name: "First — Brushes", bpm: 97, url: "a.wav" },
  { name: "Second — Funk", bpm: 105, url: "b.wav" },
  { name: "Third — Trap", bpm: 164, url: "c.wav" },
];

/** A loader whose fetches wait until the test settles them by url. */
function harness() {
  const statuses: string[] = [];
  const handed: LoopSource[] = [];
  const pending = new Map<
    string,
    { resolve: (b: ArrayBuffer) => void; reject: (e: Error) => void }
  >();
  const decoded = new Map<ArrayBuffer, AudioData>();
  const loader = createStarterLoader({
    loops,
    fetchBytes: (url) => new Promise((resolve, reject) => pending.set(url, { resolve, reject })),
    decode: async (bytes) => {
      const audio = decoded.get(bytes);
      if (!audio) throw new Error("undecodable");
      return audio;
    },
    setStatus: (text) => statuses.push(text),
    handOver: (source) => handed.push(source),
    shownSourceId: () => handed.at(-1)?.id ?? null,
  });
  const answer = async (url: string, audio: AudioData | null) => {
    const bytes = new ArrayBuffer(8);
    if (audio) decoded.set(bytes, audio);
    pending.get(url)!.resolve(bytes);
    await vi.waitFor(() => expect(statuses.at(-1)).not.toMatch(/^loading/));
  };
  return { loader, statuses, handed, pending, answer };
}

test("a starter is handed over with id −1 − position, its name, audio and tempo", async () => {
  const { loader, statuses, handed, answer } = harness();
  const audio = makeSilence(2, 480, 48000);
  const loading = loader.load(0);
  expect(statuses).toEqual(["loading First — Brushes…"]);
  await answer("a.wav", audio);
  await loading;
  expect(handed).toEqual([{ id: -1, name: "First — Brushes", data: audio, bpm: 97 }]);
  expect(statuses.at(-1)).toBe("First — Brushes · 97 BPM — or capture your own track");
});

test.each([
  [-1, "c.wav", -3],
  [3, "a.wav", -1],
  [7, "b.wav", -2],
])("position %i wraps to %s", async (position, url, id) => {
  const { loader, handed, answer } = harness();
  const loading = loader.load(position);
  await answer(url, makeSilence(1, 4, 48000));
  await loading;
  expect(handed[0].id).toBe(id);
});

test("previous and next step from the position asked for last, wrapping", async () => {
  const { loader, pending } = harness();
  void loader.load(0);
  void loader.previous();
  expect(loader.current()).toBe(2);
  void loader.next();
  void loader.next();
  expect(loader.current()).toBe(1);
  expect([...pending.keys()]).toEqual(["a.wav", "c.wav", "b.wav"]);
});

test.each([
  [
    "the fetch fails",
    (h: ReturnType<typeof harness>) => h.pending.get("b.wav")!.reject(new Error("404")),
  ],
  ["the audio does not decode", (h: ReturnType<typeof harness>) => h.answer("b.wav", null)],
])("when %s the status says so and the previous loop stays", async (_, fail) => {
  const h = harness();
  const first = h.loader.load(0);
  await h.answer("a.wav", makeSilence(1, 4, 48000));
  await first;
  const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
  const second = h.loader.load(1);
  await Promise.resolve(fail(h));
  await second;
  warn.mockRestore();
  expect(h.statuses.at(-1)).toBe(STARTER_FAILED);
  expect(h.handed.map((source) => source.id)).toEqual([-1]);
});

test("only the latest request is applied when loads overlap", async () => {
  const { loader, handed, statuses, pending } = harness();
  const slow = loader.load(0);
  const fast = loader.load(1);
  pending.get("b.wav")!.resolve(new ArrayBuffer(0));
  pending.get("a.wav")!.resolve(new ArrayBuffer(0));
  await Promise.all([slow, fast]);
  // Neither decodes here (no audio registered): only the latest failure is reported, once.
  expect(statuses.filter((s) => s === STARTER_FAILED)).toHaveLength(1);
  expect(handed).toEqual([]);
});

test("a superseded load that finishes later is dropped", async () => {
  const { loader, handed, answer } = harness();
  const first = loader.load(0);
  const second = loader.load(1);
  await answer("b.wav", makeSilence(1, 4, 48000));
  await answer("a.wav", makeSilence(1, 4, 48000));
  await Promise.all([first, second]);
  expect(handed.map((source) => source.id)).toEqual([-2]);
});

test("choosing the starter the screen holds fetches nothing and hands nothing over", async () => {
  const { loader, handed, statuses, pending, answer } = harness();
  const first = loader.load(0);
  await answer("a.wav", makeSilence(1, 4, 48000));
  await first;
  pending.clear();
  await loader.load(0);
  expect(pending.size).toBe(0);
  expect(handed).toHaveLength(1);
  expect(statuses.at(-1)).toBe("First — Brushes · 97 BPM — or capture your own track");
});

describe("prefetchBytes", () => {
  test("the next fetch of a prefetched address takes that request; later ones fetch again", async () => {
    const calls: string[] = [];
    const realFetch = globalThis.fetch;
    globalThis.fetch = (async (url: string) => {
      calls.push(url);
      return new Response(new Uint8Array([calls.length]));
    }) as typeof fetch;
    try {
      prefetchBytes("first.wav");
      prefetchBytes("first.wav");
      expect(new Uint8Array(await fetchBytes("first.wav"))).toEqual(new Uint8Array([1]));
      expect(new Uint8Array(await fetchBytes("first.wav"))).toEqual(new Uint8Array([2]));
      expect(calls).toEqual(["first.wav", "first.wav"]);
    } finally {
      globalThis.fetch = realFetch;
    }
  });
});

describe("prefetchAudio", () => {
  test("the first load of that address takes the audio decoded early; the next decodes anew", async () => {
    const audio = makeSilence(2, 480, 48000);
    const realFetch = globalThis.fetch;
    const calls: string[] = [];
    globalThis.fetch = (async (url: string) => {
      calls.push(url);
      return new Response(new Uint8Array([1]));
    }) as typeof fetch;
    try {
      const early: ArrayBuffer[] = [];
      prefetchAudio("a.wav", async (bytes) => (early.push(bytes), audio));
      const { loader, handed, pending, answer } = harness();
      await loader.load(0);
      expect(handed).toEqual([{ id: -1, name: "First — Brushes", data: audio, bpm: 97 }]);
      expect([calls, early.length, pending.size]).toEqual([["a.wav"], 1, 0]);
      // Taken once: back on it after another starter, the loader fetches it itself.
      const second = loader.load(1);
      await answer("b.wav", audio);
      await second;
      void loader.load(0);
      expect([...pending.keys()]).toEqual(["b.wav", "a.wav"]);
    } finally {
      globalThis.fetch = realFetch;
    }
  });
});
