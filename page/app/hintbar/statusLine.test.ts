import { expect, test } from "vitest";
import { statusLine, type StatusInputs } from "./statusLine.ts";

const fill = { color: "#e0a43b", label: "Paradiddle", blurb: "Singles and doubles." };

const quiet: StatusInputs = {
  error: null,
  saveError: null,
  silentHint: null,
  describeMessage: null,
  describeProgress: null,
  levelText: null,
  overlayShown: false,
  shellHint: null,
  loading: false,
  stretching: false,
  building: false,
  fillCount: 90,
  fill,
  running: false,
};

/** Every source of text set at once; each row removes the ones above it. */
const everything: StatusInputs = {
  ...quiet,
  error: "Couldn't decode that file.",
  silentHint: "Your DAW has paused this track",
  describeMessage: "describe said no",
  describeProgress: "Writing the fill…",
  levelText: { text: "Recording the fader", warning: true },
  shellHint: "loading a starter loop…",
  loading: true,
  stretching: true,
  building: true,
};

test.each<[Partial<StatusInputs>, string, boolean]>([
  [{}, "Couldn't decode that file.", true],
  [{ error: null }, "Your DAW has paused this track", true],
  [{ error: null, silentHint: null }, "describe said no", false],
  [{ error: null, silentHint: null, describeMessage: null }, "Writing the fill…", false],
  [
    { error: null, silentHint: null, describeMessage: null, describeProgress: null },
    "Recording the fader",
    true,
  ],
  [
    {
      error: null,
      silentHint: null,
      describeMessage: null,
      describeProgress: null,
      overlayShown: true,
    },
    "loading a starter loop…",
    false,
  ],
  [{ ...quiet, shellHint: "finding the loop…", loading: true }, "finding the loop…", false],
  [{ ...quiet, loading: true, stretching: true, building: true }, "Loading the loop…", false],
  [{ ...quiet, stretching: true, building: true }, "Stretching to the new tempo…", false],
  [
    { ...quiet, stretching: true, stretchProgress: { tempo: 128, phase: "settling" } },
    "Tempo 128.0 BPM: waiting for it to hold still…",
    false,
  ],
  [
    { ...quiet, stretching: true, stretchProgress: { tempo: 128, phase: "native" } },
    "Stretching to 128.0 BPM…",
    false,
  ],
  [
    { ...quiet, stretching: true, stretchProgress: { tempo: 96.26, phase: "page" } },
    "Stretching to 96.3 BPM in the page…",
    false,
  ],
  [{ ...quiet, building: true }, "Building 90 fills from this loop…", false],
  [{ ...quiet, levelText: { text: "Draw mode", warning: false } }, "Draw mode", false],
])("%o shows %s", (change, text, isWarning) => {
  expect(statusLine({ ...everything, ...change })).toEqual({
    kind: "message",
    warning: isWarning,
    text,
  });
});

test("otherwise the fill line, its tail following the transport", () => {
  expect(statusLine(quiet)).toEqual({
    kind: "fill",
    fill,
    tail: "· click a pad to load it · double-click to hear just the fill",
    text: "PARADIDDLE Singles and doubles. · click a pad to load it · double-click to hear just the fill",
  });
  const running = statusLine({ ...quiet, running: true });
  expect(running.kind === "fill" && running.tail).toBe("· switch pads to hear them in time");
});
