import { describe, expect, test } from "vitest";
import { toneColor } from "../phrase/toneColor.ts";
import { STRIP_GOLD, stripBars, stripColumns } from "./stripWave.ts";

describe("strip waveform columns", () => {
  test("144 peaks become 72 maxima of pairs, tones the means of pairs", () => {
    const peaks = Array.from({ length: 144 }, (_, i) => (i % 2 ? 0.25 : i / 200));
    const tone = Array.from({ length: 144 }, (_, i) => (i % 2 ? 1 : 0));
    const columns = stripColumns({ peaks, tone })!;
    expect(columns.peaks).toHaveLength(72);
    expect(columns.peaks.slice(0, 2)).toEqual([0.25, 0.25]);
    expect(columns.peaks[71]).toBe(142 / 200);
    expect(columns.tones).toEqual(Array(72).fill(0.5));
  });

  test("100 peaks group by floor(n·L/72): groups of one or two items", () => {
    const peaks = Array.from({ length: 100 }, (_, i) => i);
    const columns = stripColumns({ peaks })!;
    const expected = Array.from({ length: 72 }, (_, n) => Math.floor(((n + 1) * 100) / 72) - 1);
    expect(columns.peaks).toEqual(expected);
    expect(columns.tones).toBeNull();
  });

  test("72 or fewer peaks are kept; fewer tones than columns are spread, one item at least", () => {
    expect(stripColumns({ peaks: [0.1, 0.9, 0.4] })!.peaks).toEqual([0.1, 0.9, 0.4]);
    const peaks = Array.from({ length: 72 }, (_, i) => i / 72);
    expect(stripColumns({ peaks, tone: Array(72).fill(0.3) })).toEqual({
      peaks,
      tones: Array(72).fill(0.3),
    });
    const spread = stripColumns({ peaks: [1, 1, 1, 1], tone: [0, 1] })!;
    expect(spread.tones).toEqual([0, 0, 1, 1]);
  });

  test.each([undefined, null, {}, { peaks: [] }, { peaks: "x" }, { tone: [0.5] }])(
    "%j draws no waveform",
    (waveform) => {
      expect(stripColumns(waveform)).toBeNull();
    },
  );
});

describe("strip bars", () => {
  test("2 units wide on a 3-unit pitch, at least 1 high, centred, coloured by tone or gold", () => {
    const toned = stripBars({ peaks: [0, 0.5, 1, 2], tones: [0, 0.5, 1, 1] });
    expect(toned.map((b) => [b.x, b.width, b.height, b.y])).toEqual([
      [0, 2, 1, 10.5],
      [3, 2, 11, 5.5],
      [6, 2, 22, 0],
      [9, 2, 22, 0],
    ]);
    expect(toned.map((b) => b.color)).toEqual([0, 0.5, 1, 1].map(toneColor));
    expect(stripBars({ peaks: [0.3], tones: null })[0].color).toBe(STRIP_GOLD);
  });
});
