import { describe, expect, test } from "vitest";
import { assetName, loopCount, readAudioAssets, tempoReadout } from "./packDetails.ts";

describe("pack details", () => {
  test("only audio assets are kept, in order, with their names, tempi and waveforms", () => {
    const assets = readAudioAssets({
      assets: [
        {
          id: 1,
          type: "audio",
          title: "Groove",
          filename: "g.wav",
          bpm: 96,
          waveform: { peaks: [0.5] },
        },
        { id: 2, type: "midi", title: "Groove MIDI", filename: "g.mid" },
        { id: "3", type: "audio", filename: "fill_b.wav", bpm: "fast" },
        { id: 4, type: "Audio", filename: "upper.wav" },
        { type: "audio", filename: "no-id.wav" },
        { id: 5, type: "audio", title: "", filename: "untitled.wav", bpm: 0 },
      ],
    });
    expect(assets).toEqual([
      {
        id: 1,
        title: "Groove",
        filename: "g.wav",
        bpm: 96,
        waveform: { peaks: [0.5], tones: null },
      },
      { id: "3", title: null, filename: "fill_b.wav", bpm: null, waveform: null },
      { id: 5, title: null, filename: "untitled.wav", bpm: null, waveform: null },
    ]);
    expect(assets.map(assetName)).toEqual(["Groove", "fill_b.wav", "untitled.wav"]);
  });

  test.each([null, "<html>502</html>", [], { error: "not found" }, { assets: {} }])(
    "%j is not a details answer",
    (answer) => {
      expect(() => readAudioAssets(answer)).toThrow();
    },
  );

  test.each([
    [100, "100 BPM"],
    [92.5, "92.5 BPM"],
    [87.449, "87.4 BPM"],
    [null, "—"],
  ])("tempo %s reads %s", (bpm, text) => {
    expect(tempoReadout(bpm)).toBe(text);
  });

  test.each([
    [0, "0 loops"],
    [1, "1 loop"],
    [12, "12 loops"],
  ])("%i loops", (count, text) => {
    expect(loopCount(count)).toBe(text);
  });
});
