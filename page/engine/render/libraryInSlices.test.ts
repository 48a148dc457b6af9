import { describe, expect, test } from "vitest";
import { buildFill, buildLibrary } from "./buildFills.ts";
import { makeStep, pick } from "./fillSteps.ts";
import type { BuiltFill } from "./fillTypes.ts";
import { buildLibraryInSlices } from "./libraryInSlices.ts";
import { makeRenderShare } from "./renderShare.ts";
import { builtInFills } from "../library/builtInFills.ts";
import { analysisOfLoop, testFill } from "../testing/fillFixtures.ts";
import { syntheticLoop } from "../testing/syntheticLoop.ts";

const loop = syntheticLoop({ bpm: 120, sampleRate: 16000 });
const analysis = analysisOfLoop(loop, 120);
const fills = Array.from({ length: 30 }, (_, i) =>
  testFill((ctx) => [makeStep(0, pick(ctx.pool("mid"), i), 1)], 2, `f${i}`),
);
const noPause = async () => {};

/** A clock that moves `stepMs` every time it is read. */
function steppingClock(stepMs: number) {
  let t = 0;
  return () => (t += stepMs);
}

describe("buildLibraryInSlices", () => {
  test("builds and publishes exactly what buildLibrary does, for every built-in fill", async () => {
    const options = { selectedId: "shuffle", isStale: () => false, yieldBetweenBatches: noPause };
    const expected: BuiltFill[][] = [];
    await buildLibrary(loop.audio, analysis, builtInFills, {
      ...options,
      onBatch: (b) => expected.push(b),
    });
    const published: BuiltFill[][] = [];
    const result = await buildLibraryInSlices(loop.audio, analysis, builtInFills, {
      ...options,
      share: makeRenderShare(),
      onBatch: (b) => published.push(b),
    });
    expect(published.map((b) => b.map((f) => f.id))).toEqual(
      expected.map((b) => b.map((f) => f.id)),
    );
    const last = expected.at(-1)!;
    expect(result?.map((f) => f.fillWave)).toEqual(last.map((f) => f.fillWave));
    expect(result?.map((f) => f.phrase.hits)).toEqual(last.map((f) => f.phrase.hits));
    expect(result?.[0].final.getChannelData(0)).toEqual(last[0].final.getChannelData(0));
  });

  test("gives the page a turn whenever a slice of work has run its time", async () => {
    let pauses = 0;
    await buildLibraryInSlices(loop.audio, analysis, fills, {
      isStale: () => false,
      onBatch: () => undefined,
      yieldBetweenBatches: async () => {
        pauses++;
      },
      share: makeRenderShare(),
      sliceMs: 20,
      // Every fill reads the clock once: 10 ms each, so a turn every second fill.
      now: steppingClock(10),
    });
    expect(pauses).toBe(15);
  });

  test("keeps prebuilt fills as they are, in their place", async () => {
    const share = makeRenderShare();
    const first = buildFill(loop.audio, analysis, fills[7], share);
    const result = await buildLibraryInSlices(loop.audio, analysis, fills, {
      selectedId: "f7",
      isStale: () => false,
      onBatch: () => undefined,
      yieldBetweenBatches: noPause,
      share,
      prebuilt: [first],
    });
    expect(result?.[0]).toBe(first);
    expect(result).toHaveLength(30);
  });

  test("a run gone stale stops at the next turn and publishes nothing more", async () => {
    const published: number[] = [];
    let stale = false;
    const result = await buildLibraryInSlices(loop.audio, analysis, fills, {
      isStale: () => stale,
      onBatch: (b) => {
        published.push(b.length);
        stale = true;
      },
      yieldBetweenBatches: noPause,
      share: makeRenderShare(),
      sliceMs: 20,
      now: steppingClock(10),
    });
    expect(result).toBeNull();
    expect(published).toEqual([12]);
  });

  test("a failing fill rejects after the batches before it were published", async () => {
    const broken = testFill(
      () => {
        throw new Error("generator failed");
      },
      2,
      "broken",
    );
    const published: number[] = [];
    await expect(
      buildLibraryInSlices(loop.audio, analysis, [...fills.slice(0, 12), broken], {
        isStale: () => false,
        onBatch: (b) => published.push(b.length),
        yieldBetweenBatches: noPause,
        share: makeRenderShare(),
      }),
    ).rejects.toThrow("generator failed");
    expect(published).toEqual([12]);
  });
});
