import { describe, expect, test } from "vitest";
import { makeSilence } from "../../engine/core/audioData.ts";
import type { PreviewOutput } from "./previewOutput.ts";
import { PreviewTransport, type TransportPhrase } from "./previewTransport.ts";

/** An output that records every call as text and runs on a clock the test sets. */
function recordingOutput(canArm = true) {
  const calls: string[] = [];
  const shotEnds: (() => void)[] = [];
  const output: PreviewOutput & { clock: number } = {
    canArm,
    clock: 100,
    now: () => output.clock,
    load: (_audio, loopEndSec) => calls.push(`load ${loopEndSec}`),
    play: (offsetSec) => calls.push(`play ${offsetSec}`),
    arm: (offsetSec) => calls.push(`arm ${offsetSec}`),
    stop: () => calls.push("stop"),
    shot: (_audio, fromSec, ended) => {
      calls.push(`shot ${fromSec}`);
      shotEnds.push(ended);
    },
    stopShot: () => calls.push("stopShot"),
  };
  return { output, calls, shotEnds };
}

function phrase(totalSec: number, barSec?: number): TransportPhrase {
  return { audio: makeSilence(2, 10, 48000), totalSec, barSec };
}

function setup(options: { hostPlaying?: boolean; canArm?: boolean } = {}) {
  const { output, calls, shotEnds } = recordingOutput(options.canArm ?? true);
  const host = { playing: options.hostPlaying ?? false };
  const transport = new PreviewTransport(
    () => output,
    () => host.playing,
  );
  return { transport, output, calls, shotEnds, host };
}

describe("starting and stopping", () => {
  test("without a phrase the key does nothing", () => {
    const { transport, calls } = setup();
    transport.toggle();
    expect(calls).toEqual([]);
    expect(transport.running.value).toBe(false);
  });

  test("the phrase is loaded before it is played; the playhead follows the clock", () => {
    const { transport, output, calls } = setup();
    transport.setPhrase(phrase(4));
    transport.toggle();
    expect(calls).toEqual(["load 4", "stopShot", "play 0"]);
    expect(transport.running.value).toBe(true);
    output.clock += 5.5;
    transport.tick();
    expect(transport.playheadSec.value).toBeCloseTo(1.5);
    transport.toggle();
    expect(calls.at(-1)).toBe("stop");
    expect(transport.running.value).toBe(false);
    // The playhead stays; the next start begins there.
    transport.toggle();
    expect(calls.at(-1)).toBe("play 1.5");
  });

  test("while the host plays a start arms; the drop-in starts the playhead at the armed offset", () => {
    const { transport, output, calls } = setup({ hostPlaying: true });
    transport.setPhrase(phrase(4));
    transport.seek(3);
    transport.toggle();
    expect(calls.at(-1)).toBe("arm 3");
    expect([transport.armed.value, transport.running.value]).toEqual([true, false]);
    output.clock = 200;
    transport.tick();
    expect(transport.playheadSec.value).toBe(3);
    transport.started();
    expect([transport.armed.value, transport.running.value]).toEqual([false, true]);
    output.clock = 201.5;
    transport.tick();
    expect(transport.playheadSec.value).toBeCloseTo(0.5);
  });

  test("pressing again while armed cancels with a stop", () => {
    const { transport, calls } = setup({ hostPlaying: true });
    transport.setPhrase(phrase(4));
    transport.toggle();
    transport.toggle();
    expect(calls.slice(-2)).toEqual(["arm 0", "stop"]);
    expect(transport.armed.value).toBe(false);
    transport.started();
    expect(transport.running.value).toBe(false);
  });

  test("an output that cannot arm starts at once even while the host plays", () => {
    const { transport, calls } = setup({ hostPlaying: true, canArm: false });
    transport.setPhrase(phrase(4));
    transport.toggle();
    expect(calls.at(-1)).toBe("play 0");
    expect(transport.running.value).toBe(true);
  });
});

describe("switching phrases", () => {
  test("while running the new phrase is loaded first, then played from the current playhead", () => {
    const { transport, output, calls } = setup();
    transport.setPhrase(phrase(4));
    transport.toggle();
    output.clock += 2.25;
    transport.setPhrase(phrase(4));
    expect(calls.slice(-2)).toEqual(["load 4", "play 2.25"]);
  });

  // A running audition carried into a new phrase: while the host plays it is armed at the new
  // phrase's next bar line (where the host's next bar line falls), else played on at once.
  test.each([
    // [case, host playing, seconds into the playing phrase, new phrase, time scale, expected]
    ["mid-bar: the next bar line", true, 0.7, phrase(4, 2), 1, "arm 2"],
    ["mid second bar: the phrase's end, wrapped to 0", true, 2.5, phrase(4, 2), 1, "arm 0"],
    ["exactly on a bar line: that one", true, 2, phrase(4, 2), 1, "arm 2"],
    ["a hair past a bar line: on it", true, 2 + 1e-7, phrase(4, 2), 1, "arm 2"],
    ["a millisecond past a bar line: the next one", true, 0.001, phrase(4, 2), 1, "arm 2"],
    ["near the phrase's end: wraps to 0", true, 3.999, phrase(4, 2), 1, "arm 0"],
    ["a new tempo: the new phrase's bars", true, 1.5, phrase(3.6, 1.8), 0.9, "arm 1.8"],
    ["no bar length: the whole phrase is the bar", true, 1, phrase(4), 1, "arm 0"],
    ["host stopped: at once at the position", false, 0.75, phrase(4, 2), 1, "play 0.75"],
  ] as const)("%s", (_case, hostPlaying, positionSec, next, timeScale, expected) => {
    const { transport, output, calls, host } = setup();
    transport.setPhrase(phrase(4, 2));
    transport.toggle();
    output.clock += positionSec;
    host.playing = hostPlaying;
    transport.setPhrase(next, timeScale);
    expect(calls.slice(-2)).toEqual([`load ${next.totalSec}`, expected]);
    expect(transport.armed.value).toBe(hostPlaying);
  });

  test("an armed start and the producer's own starts keep their offsets; idle switches only load", () => {
    const { transport, calls } = setup({ hostPlaying: true });
    transport.setPhrase(phrase(4, 2));
    transport.seek(0.7);
    transport.setPhrase(phrase(4, 2));
    expect(calls).toEqual(["load 4", "load 4"]);
    transport.toggle();
    expect(calls.at(-1)).toBe("arm 0.7");
    transport.setPhrase(phrase(4, 2));
    expect(calls.slice(-2)).toEqual(["load 4", "arm 0.7"]);
    transport.started();
    transport.seek(1.3);
    expect(calls.at(-1)).toBe("arm 1.3");
  });

  test("seconds to the phrase's next bar line: a hair past one is on it; none while not running", () => {
    const { transport, output } = setup();
    transport.setPhrase(phrase(4, 2));
    expect(transport.secondsToNextBar()).toBe(0);
    transport.toggle();
    output.clock += 1.5;
    expect(transport.secondsToNextBar()).toBeCloseTo(0.5, 9);
    output.clock += 0.5 + 1e-7;
    expect(transport.secondsToNextBar()).toBe(0);
    output.clock += 0.25;
    expect(transport.secondsToNextBar()).toBeCloseTo(1.75, 6);
  });

  test("a shorter phrase takes the position modulo its length; idle switches only load", () => {
    const { transport, output, calls } = setup();
    transport.setPhrase(phrase(4));
    transport.toggle();
    output.clock += 3.5;
    transport.setPhrase(phrase(3));
    expect(calls.at(-1)).toBe("play 0.5");
    transport.stop();
    transport.setPhrase(phrase(3));
    expect(calls.slice(-2)).toEqual(["stop", "load 3"]);
  });

  test("no phrase while running keeps the audition going; the next phrase restarts it", () => {
    const { transport, output, calls } = setup();
    transport.setPhrase(phrase(4));
    transport.toggle();
    output.clock += 1;
    transport.setPhrase(null);
    expect(transport.running.value).toBe(true);
    transport.setPhrase(phrase(4));
    expect(calls.slice(-2)).toEqual(["load 4", "play 1"]);
  });
});

describe("seeking, fills alone, reset", () => {
  test("a seek while running restarts there; idle it only moves the playhead", () => {
    const { transport, calls } = setup();
    transport.setPhrase(phrase(4));
    transport.seek(2);
    expect(calls).toEqual(["load 4"]);
    expect(transport.playheadSec.value).toBe(2);
    transport.toggle();
    transport.seek(3);
    expect(calls.slice(-2)).toEqual(["play 2", "play 3"]);
  });

  test("a fill alone stops the phrase, plays its shot and is marked until it ends", () => {
    const { transport, calls, shotEnds } = setup();
    transport.setPhrase(phrase(4));
    transport.toggle();
    transport.playAlone({ id: "ruff", final: makeSilence(2, 10, 48000), fillStartSec: 1.5 });
    expect(calls.slice(-2)).toEqual(["stop", "shot 1.5"]);
    expect(transport.running.value).toBe(false);
    expect(transport.aloneId.value).toBe("ruff");
    transport.playAlone({ id: "flam", final: makeSilence(2, 10, 48000), fillStartSec: 1 });
    shotEnds[0]();
    expect(transport.aloneId.value).toBe("flam");
    shotEnds[1]();
    expect(transport.aloneId.value).toBeNull();
  });

  test("playing the phrase clears the fill heard alone; a reset stops all and rewinds", () => {
    const { transport, output, calls } = setup();
    transport.setPhrase(phrase(4));
    transport.playAlone({ id: "ruff", final: makeSilence(2, 10, 48000), fillStartSec: 1 });
    transport.toggle();
    expect(transport.aloneId.value).toBeNull();
    output.clock += 1;
    transport.tick();
    transport.reset();
    expect(calls.slice(-2)).toEqual(["stop", "stopShot"]);
    expect([transport.running.value, transport.playheadSec.value]).toEqual([false, 0]);
  });
});
