import { signal } from "@preact/signals";
import { bench, describe } from "vitest";
import type { BuiltFill } from "../../engine/render/fillTypes.ts";
import { syntheticLoop } from "../../engine/testing/syntheticLoop.ts";
import { flatLane } from "../automation/levelLane.ts";
import type { CurrentPhrase } from "../store/screenStore.ts";
import type { PreviewOutput } from "../transport/previewOutput.ts";
import { PreviewTransport } from "../transport/previewTransport.ts";
import { measureWindow } from "./meterBallistics.ts";
import { MeterLoop } from "./meterLoop.ts";
import { OutputLevel } from "./outputLevel.ts";

// One frame of the output's loop over a playing two-bar 48 kHz stereo phrase at 120 BPM, with a
// lane playing, against measuring its two 2048-frame windows alone (budget: well under 0.1 ms).
const audio = syntheticLoop({ bars: 2 }).audio;
const channels = [audio.getChannelData(0), audio.getChannelData(1)];
let clock = 0;
const output: PreviewOutput = {
  canArm: false,
  now: () => clock,
  load: () => undefined,
  play: () => undefined,
  arm: () => undefined,
  stop: () => undefined,
  shot: () => undefined,
  stopShot: () => undefined,
};
const transport = new PreviewTransport(
  () => output,
  () => false,
);
transport.setPhrase({ audio, totalSec: audio.duration });
transport.toggle();
const level = new OutputLevel(transport.running, signal(audio.duration));
level.lane.value = flatLane(0.6).map((value, k) => value + (k % 7) * 0.01);
const loop = new MeterLoop({
  transport,
  phrase: signal<CurrentPhrase | null>({
    audio,
    totalSec: audio.duration,
    render: {} as BuiltFill["phrase"],
    fill: {} as BuiltFill,
  }),
  fillPlan: () => null,
  level,
  applyGain: () => undefined,
});
let nowMs = 0;

describe("one frame of the output's loop", () => {
  bench("baseline: measure two 2048-frame windows", () => {
    const frame = Math.floor((clock % audio.duration) * audio.sampleRate);
    measureWindow(channels, 0, frame);
    measureWindow(channels, 1, frame);
    clock += 1 / 60;
  });
  bench("a frame: playhead, lane playback, gain, measuring, ballistics", () => {
    clock += 1 / 60;
    nowMs += 1000 / 60;
    loop.frame(nowMs);
  });
});
