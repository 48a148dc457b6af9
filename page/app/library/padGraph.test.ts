import { describe, expect, test } from "vitest";
import { makeStep, rawSlice } from "../../engine/render/fillSteps.ts";
import type { BuiltFill, FillRender } from "../../engine/render/fillTypes.ts";
import { makeAudioData } from "../../engine/core/audioData.ts";
import { notesPicture, stepsPicture, wavePicture } from "./padGraph.ts";

/** A built fill whose plan has a 2 s bar, the fill from 1.5 s, and these steps. */
function builtWith(steps: ReturnType<typeof makeStep>[]): BuiltFill {
  const phrase = {
    unitSec: 2,
    fillStart: 1.5,
    totalSec: 4,
    repeats: 2,
    hits: steps,
  } as unknown as FillRender;
  const silent = makeAudioData([new Float32Array(8)], 8000);
  return { id: "x", phrase, final: silent, fillWave: { peaks: [], tone: [] } };
}

describe("pad pictures", () => {
  test("note bars: across by time over (total − fill start), up by voice, taller when louder", () => {
    const slice = rawSlice(0, 0.1);
    const fill = builtWith([
      makeStep(0, slice, 1, { voice: "low", vel: 127 }),
      makeStep(1.25, slice, 1, { voice: "mid", vel: 1 }),
      makeStep(2.5, slice, 1, { voice: "high", vel: 64 }),
    ]);
    const bars = notesPicture(fill, false).bars;
    expect(bars.map((bar) => [bar.x, bar.y])).toEqual([
      [0, 20],
      [(1.25 / 2.5) * 64, 12],
      [62.8, 4],
    ]);
    expect(bars[0].height).toBeCloseTo(6.5, 10);
    expect(bars[0].opacity).toBeCloseTo(0.7, 10);
    expect(bars[0].color).toBe("rgb(224,112,59)");
    expect(notesPicture(fill, true).bars[0].opacity).toBeCloseTo(1, 10);
  });

  test("waveform bars: height peak × 22 (at least 1), quiet columns fainter", () => {
    const bars = wavePicture({ peaks: [0, 0.05, 1], tone: [0, 0.5, 1] }, true).bars;
    expect(bars.map((bar) => bar.height)).toEqual([1, 0.05 * 22, 22]);
    expect(bars.map((bar) => bar.opacity)).toEqual([0.12, expect.closeTo(0.3, 10), 1]);
    expect(bars[2].color).toBe("rgb(59,160,224)");
  });

  test("a described spec's steps: across by beats, height gain × 22 (at least 2)", () => {
    const picture = stepsPicture(
      {
        beats: 2,
        steps: [
          { at: 1, gain: 1 },
          { at: 0, gain: 0 },
        ],
      },
      "#3ba0e0",
    );
    expect(picture.kind).toBe("steps");
    expect(picture.bars.map((bar) => [bar.x, bar.height, bar.opacity])).toEqual([
      [0, 2, expect.closeTo(0.35 + 0.05 * 0.45, 10)],
      [31.5, 22, expect.closeTo(0.8, 10)],
    ]);
  });
});
