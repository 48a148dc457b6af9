import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, test } from "vitest";
import { estimateTempo } from "../../engine/analysis/tempo.ts";
import { decodeAudioFile } from "../../engine/intake/decodeAudioFile.ts";
import { readWavLayout } from "../../engine/intake/wavReader.ts";
import { starterLoops } from "./starterLoops.ts";

const STORED_TEMPI = [105, 80, 97, 94, 133, 71, 95, 85, 164, 79];

describe("starter loops", () => {
  test("ten titled loops in the stored order of tempi", () => {
    expect(starterLoops.map((loop) => loop.bpm)).toEqual(STORED_TEMPI);
    for (const loop of starterLoops) expect(loop.name).toMatch(/^\S.* — \S.*$/);
    // The one the shell opens on is the only one named after the product.
    const named = starterLoops.filter((loop) => loop.name.startsWith("Tamberlo"));
    expect(named).toEqual([starterLoops[2]]);
    expect(starterLoops[2].bpm).toBe(97);
  });

  test.each(starterLoops.map((loop) => [loop.name, loop] as const))(
    "%s is a 24-bit stereo 48 kHz WAV of whole bars whose estimated tempo folds to its own",
    (_name, loop) => {
      const bytes = new Uint8Array(readFileSync(fileURLToPath(loop.url)));
      const layout = readWavLayout(bytes);
      expect(layout).toMatchObject({
        formatTag: 1,
        channelCount: 2,
        sampleRate: 48000,
        bitsPerSample: 24,
      });
      const frames = layout!.dataBytes / 6;
      const barFrames = (240 / loop.bpm) * 48000;
      const bars = Math.round(frames / barFrames);
      expect([2, 4]).toContain(bars);
      expect(Math.abs(frames - bars * barFrames)).toBeLessThanOrEqual(1);

      const audio = decodeAudioFile(bytes);
      expect(audio?.length).toBe(frames);
      const estimate = estimateTempo(audio!);
      expect(estimate).not.toBeNull();
      expect(Math.abs(estimate! - loop.bpm) / loop.bpm).toBeLessThanOrEqual(0.01);
    },
  );
});
