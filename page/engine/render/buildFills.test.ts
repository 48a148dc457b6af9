import { describe, expect, test } from "vitest";
import { buildFill, buildLibrary } from "./buildFills.ts";
import { makeStep, pick } from "./fillSteps.ts";
import type { BuiltFill } from "./fillTypes.ts";
import { builtInFills } from "../library/builtInFills.ts";
import { analysisOfLoop, testFill } from "../testing/fillFixtures.ts";
import { syntheticLoop } from "../testing/syntheticLoop.ts";

const loop = syntheticLoop({ bpm: 120, sampleRate: 16000 });
const analysis = analysisOfLoop(loop, 120);
const fills = Array.from({ length: 30 }, (_, i) =>
  testFill((ctx) => [makeStep(0, pick(ctx.pool("mid"), i), 1)], 2, `f${i}`),
);
const noPause = async () => {};

test("a built fill carries its plan, the final pass and a 64-column picture of the fill", () => {
  const built = buildFill(loop.audio, analysis, fills[0]);
  expect(built.id).toBe("f0");
  expect(built.phrase.fillStart).toBe(1);
  expect(built.final.length).toBe(Math.ceil(2.4 * 16000));
  expect(built.fillWave.peaks).toHaveLength(64);
  expect(Math.max(...built.fillWave.peaks)).toBe(1);
});

describe("buildLibrary", () => {
  test("builds the selected fill first, then the rest in order, publishing every 12", async () => {
    const published: string[][] = [];
    const result = await buildLibrary(loop.audio, analysis, fills, {
      selectedId: "f20",
      isStale: () => false,
      onBatch: (built) => published.push(built.map((b) => b.id)),
      yieldBetweenBatches: noPause,
    });
    expect(published.map((ids) => ids.length)).toEqual([12, 24, 30]);
    expect(published[0].slice(0, 3)).toEqual(["f20", "f0", "f1"]);
    expect(result?.map((b) => b.id)).toEqual(published[2]);
  });

  test("a run made stale during a batch stops there and does not publish it", async () => {
    const published: BuiltFill[][] = [];
    let batches = 0;
    const result = await buildLibrary(loop.audio, analysis, fills, {
      isStale: () => batches >= 2,
      onBatch: (built) => {
        published.push(built);
        batches++;
      },
      yieldBetweenBatches: async () => {
        if (batches === 1) batches = 2;
      },
    });
    expect(result).toBeNull();
    expect(published).toHaveLength(1);
  });

  test("a failing generator rejects the run; earlier batches stay published", async () => {
    const failing = [
      ...fills.slice(0, 12),
      testFill(
        () => {
          throw new Error("boom");
        },
        2,
        "bad",
      ),
    ];
    const published: number[] = [];
    await expect(
      buildLibrary(loop.audio, analysis, failing, {
        isStale: () => false,
        onBatch: (built) => published.push(built.length),
        yieldBetweenBatches: noPause,
      }),
    ).rejects.toThrow("boom");
    expect(published).toEqual([12]);
  });

  test("the whole built-in library builds on a synthetic bar", async () => {
    const result = await buildLibrary(loop.audio, analysis, builtInFills, {
      isStale: () => false,
      onBatch: () => {},
      yieldBetweenBatches: noPause,
    });
    expect(result).toHaveLength(90);
    for (const built of result ?? []) {
      expect(built.final.numberOfChannels).toBe(2);
      expect(built.fillWave.peaks.every(Number.isFinite)).toBe(true);
    }
  });
});
