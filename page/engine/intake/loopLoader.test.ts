import { describe, expect, test, vi } from "vitest";
import { makeAudioData, makeSilence, type AudioData } from "../core/audioData.ts";
import { writeWav } from "../export/wavWriter.ts";
import type { AudioPlatform } from "../platform/audioPlatform.ts";
import { nodeAudioPlatform } from "../platform/nodeAudioPlatform.ts";
import {
  FILE_DECODE_FAILED,
  LoopLoader,
  REDECODE_FAILED,
  SOURCE_DECODE_FAILED,
  type LoadedLoop,
  type LoopFile,
} from "./loopLoader.ts";
import type { LoopSource } from "./loopSource.ts";
import type { RateSetting } from "./sourceRate.ts";
import { LOOP_TOO_LONG_MESSAGE } from "./decodeLoop.ts";

function wavFile(name: string, rateHz: number, seconds = 0.1): LoopFile & { bytes: Uint8Array } {
  const bytes = writeWav(makeSilence(2, Math.round(rateHz * seconds), rateHz), 16, () => 0.5);
  return { name, bytes, arrayBuffer: async () => bytes.slice().buffer };
}

/** A platform whose decodes wait until the test releases them, in any order. */
function gatedPlatform() {
  const gates: { rateHz: number; release: () => void; fail: () => void }[] = [];
  const platform: AudioPlatform = {
    decodeAtRate: (bytes, rateHz) =>
      new Promise<AudioData>((resolve, reject) => {
        gates.push({
          rateHz,
          release: () => resolve(nodeAudioPlatform.decodeAtRate(bytes, rateHz)),
          fail: () => reject(new Error("EncodingError")),
        });
      }),
    decodeLive: async () => {
      throw new Error("no live context");
    },
    renderAtRate: nodeAudioPlatform.renderAtRate,
  };
  return { platform, gates };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function starter(id: number, audio: AudioData = makeSilence(2, 4800, 48000)): LoopSource {
  return { id, name: `Starter ${id}`, data: audio, bpm: 97 };
}

describe("load counter", () => {
  test("of two overlapping loads only the later applies, even when the first finishes later", async () => {
    const { platform, gates } = gatedPlatform();
    const loading: boolean[] = [];
    const loader = new LoopLoader(platform, (busy) => loading.push(busy));
    const first = loader.loadFile(wavFile("first.wav", 48000), 48000);
    await flush();
    const second = loader.loadFile(wavFile("second.wav", 48000), 48000);
    await flush();
    expect(gates).toHaveLength(2);
    gates[1].release();
    const secondOutcome = await second;
    expect(secondOutcome.kind).toBe("loaded");
    expect(secondOutcome.kind === "loaded" && secondOutcome.loop.name).toBe("second.wav");
    expect(loader.loading).toBe(false);
    gates[0].release();
    expect(await first).toEqual({ kind: "stale" });
    expect(loading).toEqual([true, true, false]);
  });

  test("a superseded failure shows nothing and does not end the later load's loading state", async () => {
    const { platform, gates } = gatedPlatform();
    const loader = new LoopLoader(platform);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const first = loader.loadFile(wavFile("first.wav", 48000), 48000);
    await flush();
    const second = loader.loadFile(wavFile("second.wav", 48000), 48000);
    await flush();
    gates[0].fail();
    expect(await first).toEqual({ kind: "stale" });
    expect(loader.loading).toBe(true);
    gates[1].release();
    expect((await second).kind).toBe("loaded");
  });

  test("a file still on its way counts from the moment it was handed in", async () => {
    const loader = new LoopLoader(nodeAudioPlatform);
    let arrive: (file: LoopFile) => void = () => undefined;
    const first = loader.loadFile(new Promise<LoopFile>((resolve) => (arrive = resolve)), 48000);
    const second = await loader.loadFile(wavFile("second.wav", 48000), 48000);
    expect(second.kind).toBe("loaded");
    arrive(wavFile("first.wav", 48000));
    expect(await first).toEqual({ kind: "stale" });
  });

  test("a source handed over while a file decodes wins over the file", async () => {
    const { platform, gates } = gatedPlatform();
    const loader = new LoopLoader(platform);
    const file = loader.loadFile(wavFile("dropped.wav", 48000), 48000);
    await flush();
    const source = await loader.loadSource(starter(-1), 48000);
    expect(source.kind).toBe("loaded");
    gates[0].release();
    expect(await file).toEqual({ kind: "stale" });
  });
});

describe("sources", () => {
  test("a source is loaded once per id; a user file in between lets it load again", async () => {
    const loader = new LoopLoader(nodeAudioPlatform);
    expect((await loader.loadSource(starter(-1), 48000)).kind).toBe("loaded");
    expect(await loader.loadSource(starter(-1), 48000)).toEqual({ kind: "skipped" });
    expect((await loader.loadSource(starter(-2), 48000)).kind).toBe("loaded");
    await loader.loadFile(wavFile("mine.wav", 48000), 48000);
    expect((await loader.loadSource(starter(-2), 48000)).kind).toBe("loaded");
  });

  test("decoded audio is used as it comes; bytes decode at the setting with no source rate", async () => {
    const loader = new LoopLoader(nodeAudioPlatform);
    const audio = makeSilence(1, 441, 44100);
    const decoded = await loader.loadSource(starter(-3, audio), 96000);
    expect(decoded.kind === "loaded" && decoded.loop.audio).toBe(audio);
    const bytes = wavFile("x.wav", 44100).bytes.slice().buffer;
    const library = await loader.loadSource(
      { id: 1_000_000, name: "K", data: bytes, bpm: null },
      96000,
    );
    if (library.kind !== "loaded") throw new Error(library.kind);
    expect(library.loop.audio.sampleRate).toBe(96000);
    expect(library.loop.kept).toBeNull();
    expect(library.loop.origin).toEqual({ kind: "source", id: 1_000_000, bpm: null });
  });

  test("undecodable sources and files give their messages; the source may be tried again", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const loader = new LoopLoader(nodeAudioPlatform);
    const junk = new Uint8Array([1, 2, 3, 4]).buffer;
    const source: LoopSource = { id: 1_000_001, name: "K", data: junk, bpm: 120 };
    expect(await loader.loadSource(source, 48000)).toEqual({
      kind: "failed",
      message: SOURCE_DECODE_FAILED,
    });
    expect((await loader.loadSource(source, 48000)).kind).toBe("failed");
    const file: LoopFile = { name: "junk.wav", arrayBuffer: async () => junk.slice(0) };
    expect(await loader.loadFile(file, 48000)).toEqual({
      kind: "failed",
      message: FILE_DECODE_FAILED,
    });
    expect(loader.loading).toBe(false);
  });
});

describe("user files and decoding again", () => {
  async function loadAt(sourceRateHz: number, setting: RateSetting): Promise<LoadedLoop> {
    const loader = new LoopLoader(nodeAudioPlatform);
    const outcome = await loader.loadFile(wavFile("loop.wav", sourceRateHz), setting);
    if (outcome.kind !== "loaded") throw new Error(outcome.kind);
    return outcome.loop;
  }

  test("a user file keeps its bytes and source rate and is decoded at the working rate", async () => {
    const loop = await loadAt(44100, 96000);
    expect(loop.audio.sampleRate).toBe(44100);
    expect(loop.kept?.sourceRateHz).toBe(44100);
    expect(loop.origin).toEqual({ kind: "file", name: "loop.wav" });
  });

  test.each([
    // source rate, first setting, new setting, rate after (null: not decoded again)
    [44100, 96000, 48000, null],
    [96000, 96000, 48000, 48000],
    [96000, "source", 44100, 44100],
    [48000, 48000, "source", null],
    [44100, 44100, 96000, null],
  ] as const)(
    "a %i Hz file set to %s, then to %s, is decoded again at %s",
    async (sourceRateHz, first, next, after) => {
      const loop = await loadAt(sourceRateHz, first);
      const loader = new LoopLoader(nodeAudioPlatform);
      const outcome = await loader.redecode(loop, next);
      if (after === null) {
        expect(outcome).toEqual({ kind: "skipped" });
      } else {
        if (outcome.kind !== "loaded") throw new Error(outcome.kind);
        expect(outcome.loop.audio.sampleRate).toBe(after);
        expect(outcome.loop.kept).toBe(loop.kept);
        expect(outcome.loop.name).toBe("loop.wav");
      }
    },
  );

  test("a loop without kept bytes is never decoded again", async () => {
    const loader = new LoopLoader(nodeAudioPlatform);
    const outcome = await loader.loadSource(starter(-1), 48000);
    if (outcome.kind !== "loaded") throw new Error(outcome.kind);
    expect(await loader.redecode(outcome.loop, 96000)).toEqual({ kind: "skipped" });
  });

  test("a file refused for its length says so", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    // Eleven minutes at a low rate: the decoder's answer is refused after decoding.
    const loader = new LoopLoader({
      ...nodeAudioPlatform,
      decodeAtRate: async () => makeSilence(1, 660 * 1000, 1000),
    });
    expect(await loader.loadFile(wavFile("long.wav", 48000), 1000 as RateSetting)).toEqual({
      kind: "failed",
      message: LOOP_TOO_LONG_MESSAGE,
    });
  });

  test("a failed re-decode gives its message", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const audio = makeAudioData([new Float32Array(100)], 48000);
    const broken: LoadedLoop = {
      audio,
      name: "gone.wav",
      origin: { kind: "file", name: "gone.wav" },
      kept: { bytes: new Uint8Array([9, 9, 9]), sourceRateHz: null },
    };
    const loader = new LoopLoader(nodeAudioPlatform);
    expect(await loader.redecode(broken, 44100)).toEqual({
      kind: "failed",
      message: REDECODE_FAILED,
    });
  });
});
