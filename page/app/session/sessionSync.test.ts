import { describe, expect, it } from "vitest";
import { makeAudioData } from "../../engine/core/audioData.ts";
import type { LoadedLoop } from "../../engine/intake/loopLoader.ts";
import { readWav, readWavLayout } from "../../engine/intake/wavReader.ts";
import { storedLoopBytes } from "./sessionSync.ts";

const FRAMES = 4_800;

/** A working loop of a tenth of a second at 48 kHz, stereo, whose samples no 16- or 24-bit WAV holds. */
function takeLike(): LoadedLoop {
  const channel = (phase: number) =>
    Float32Array.from({ length: FRAMES }, (_, i) => 0.7 * Math.sin(i / 7.3 + phase) + 1e-7 * i);
  const audio = makeAudioData([channel(0), channel(1)], 48_000);
  return { audio } as unknown as LoadedLoop;
}

describe("the loop bytes kept in the project", () => {
  const floatBytes = 58 + FRAMES * 2 * 4;
  const shortBytes = 44 + FRAMES * 2 * 2;

  it.each([
    { name: "float when it fits: the samples come back as they were", cap: floatBytes, bits: 32 },
    { name: "24-bit when only that fits", cap: floatBytes - 1, bits: 24 },
    { name: "16-bit when only that fits", cap: shortBytes + 20, bits: 16 },
    { name: "nothing when even 16-bit is over the cap", cap: shortBytes - 1, bits: null },
  ])("a loop without its own bytes (a capture) is kept as $name", ({ cap, bits }) => {
    const loop = takeLike();
    const bytes = storedLoopBytes(loop, null, cap);
    if (bits === null) {
      expect(bytes).toBeNull();
      return;
    }
    expect(bytes!.length).toBeLessThanOrEqual(cap);
    expect(readWavLayout(bytes!)?.bitsPerSample).toBe(bits);
    const back = readWav(bytes!)!;
    expect(back.sampleRate).toBe(48_000);
    expect(back.length).toBe(loop.audio.length);
    if (bits === 32)
      for (const c of [0, 1]) expect(back.getChannelData(c)).toEqual(loop.audio.getChannelData(c));
  });

  it("a loop's own bytes are kept as they came while within the cap", () => {
    const own = new Uint8Array([1, 2, 3, 4]);
    expect(storedLoopBytes(takeLike(), own, 100)).toBe(own);
  });
});
