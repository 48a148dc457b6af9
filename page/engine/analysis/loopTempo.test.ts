import { expect, test } from "vitest";
import { makeSilence } from "../core/audioData.ts";
import { loopTempoAtLoad, type TempoOrigin } from "./loopTempo.ts";

const audio = makeSilence(1, 480, 48000);

test.each<[string, TempoOrigin, number, number | null, number, boolean]>([
  // case, origin, host BPM, estimate, tempo, estimated
  [
    "the name wins over host and estimate",
    { kind: "file", name: "Funk 96.wav" },
    120,
    121,
    96,
    false,
  ],
  ["the host when the estimate agrees", { kind: "file", name: "take.wav" }, 120, 121.5, 120, false],
  [
    "the host when the estimate is half of it",
    { kind: "file", name: "take.wav" },
    140,
    70.5,
    140,
    false,
  ],
  ["the estimate when the host disagrees", { kind: "file", name: "take.wav" }, 120, 100, 100, true],
  ["the estimate without a host tempo", { kind: "file", name: "take.wav" }, 0, 121, 121, true],
  ["90 when nothing gives a tempo", { kind: "file", name: "take.wav" }, 120, null, 90, true],
  ["a source's own tempo", { kind: "source", bpm: 97 }, 120, 121, 97, false],
  [
    "a source without a tempo: the estimate, not the host",
    { kind: "source", bpm: null },
    120,
    121,
    121,
    true,
  ],
  ["a source without a tempo or estimate: 90", { kind: "source", bpm: null }, 0, null, 90, true],
])("%s", (_, origin, hostBpm, estimate, bpm, estimated) => {
  expect(loopTempoAtLoad(origin, audio, hostBpm, () => estimate)).toEqual({ bpm, estimated });
});

test("the estimate is not run when the name or the source gives the tempo", () => {
  const never = () => {
    throw new Error("estimated");
  };
  expect(loopTempoAtLoad({ kind: "file", name: "groove_120bpm.wav" }, audio, 0, never).bpm).toBe(
    120,
  );
  expect(loopTempoAtLoad({ kind: "source", bpm: 133 }, audio, 0, never).bpm).toBe(133);
});
