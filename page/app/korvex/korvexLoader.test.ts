import { describe, expect, test, vi } from "vitest";
import type { LoopSource } from "../../engine/intake/loopSource.ts";
import { LOADING_LOOP, LOOP_FAILED, createKorvexLoader } from "./korvexLoader.ts";
import type { KorvexAsset } from "./packDetails.ts";

const groove: KorvexAsset = {
  id: 501,
  title: "Mesa Groove",
  filename: "mesa.wav",
  bpm: 100,
  waveform: null,
};
const untitled: KorvexAsset = {
  id: 502,
  title: null,
  filename: "fill_b.wav",
  bpm: null,
  waveform: null,
};

function harness(fetchBytes: (path: string) => Promise<ArrayBuffer>) {
  const events: string[] = [];
  const handed: LoopSource[] = [];
  const loader = createKorvexLoader({
    fetchBytes: vi.fn(fetchBytes),
    showFills: () => events.push("fills"),
    setStatus: (text) => events.push(text),
    handOver: (source) => handed.push(source),
  });
  return { loader, events, handed };
}

describe("taking a Korvex loop", () => {
  test("each take is a new source, one million plus the count, named by title or file", async () => {
    const bytes = new ArrayBuffer(8);
    const paths: string[] = [];
    const { loader, events, handed } = harness(async (path) => {
      paths.push(path);
      return bytes;
    });
    await loader.take(groove);
    await loader.take(groove);
    await loader.take(untitled);
    expect(paths).toEqual([
      "korvexapi/assets/501/preview-audio",
      "korvexapi/assets/501/preview-audio",
      "korvexapi/assets/502/preview-audio",
    ]);
    expect(handed).toEqual([
      { id: 1_000_001, name: "Mesa Groove", data: bytes, bpm: 100 },
      { id: 1_000_002, name: "Mesa Groove", data: bytes, bpm: 100 },
      { id: 1_000_003, name: "fill_b.wav", data: bytes, bpm: null },
    ]);
    expect(events.slice(0, 3)).toEqual(["fills", LOADING_LOOP, "Mesa Groove — from the Korvex"]);
    expect(events.at(-1)).toBe("fill_b.wav — from the Korvex");
  });

  test("a network failure keeps the loop, counts nothing and says so", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { loader, events, handed } = harness(() =>
      Promise.reject(new TypeError("Failed to fetch")),
    );
    await loader.take(groove);
    expect(handed).toEqual([]);
    expect(loader.count()).toBe(0);
    expect(events).toEqual(["fills", LOADING_LOOP, LOOP_FAILED]);
    expect(warn).toHaveBeenCalledWith("korvex load failed:", expect.any(TypeError));
    warn.mockRestore();
  });

  test("a loop taken later wins over a slower earlier one", async () => {
    let releaseFirst!: () => void;
    const { loader, handed } = harness((path) =>
      path.includes("501")
        ? new Promise((resolve) => {
            releaseFirst = () => resolve(new ArrayBuffer(1));
          })
        : Promise.resolve(new ArrayBuffer(2)),
    );
    const first = loader.take(groove);
    await loader.take(untitled);
    releaseFirst();
    await first;
    expect(handed.map((s) => [s.id, s.name])).toEqual([[1_000_001, "fill_b.wav"]]);
  });
});
