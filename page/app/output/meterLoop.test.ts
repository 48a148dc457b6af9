import { signal } from "@preact/signals";
import { afterEach, describe, expect, test, vi } from "vitest";
import { makeAudioData, type AudioData } from "../../engine/core/audioData.ts";
import type { BuiltFill, FillRender } from "../../engine/render/fillTypes.ts";
import { flatLane } from "../automation/levelLane.ts";
import type { CurrentPhrase } from "../store/screenStore.ts";
import type { PreviewOutput } from "../transport/previewOutput.ts";
import { PreviewTransport } from "../transport/previewTransport.ts";
import { faderToGain, UNITY_POSITION } from "./levelScale.ts";
import { MeterLoop } from "./meterLoop.ts";
import { OutputLevel } from "./outputLevel.ts";
import { whatIsHeard } from "./whatIsHeard.ts";

const RATE = 1000;

/** A constant signal of `level` on both channels, `seconds` long. */
function tone(level: number, seconds: number): AudioData {
  const data = new Float32Array(seconds * RATE).fill(level);
  return makeAudioData([data, data.slice()], RATE);
}

const plan = { repeats: 2, unitSec: 2, totalSec: 4, fillStart: 1 } as unknown as FillRender;

describe("what is heard", () => {
  const phrase = { audio: tone(0.5, 4), totalSec: 4 };
  const final = tone(0.9, 3);

  test.each([
    ["nothing while idle", null, false, 1, { audio: null, frame: 0, fraction: null }],
    ["the phrase at the playhead", null, true, 1, { audio: "phrase", frame: 1000, fraction: 0.25 }],
    [
      "a shot from its fill start, placed in the last pass",
      0.5,
      false,
      0,
      { audio: "final", frame: 1500, fraction: 3.5 / 4 },
    ],
    [
      "a shot past its audio: no signal, last fraction",
      2.5,
      false,
      0,
      {
        audio: null,
        frame: 3500,
        fraction: 0.9999,
      },
    ],
  ])("%s", (_name, elapsedSec, running, playheadSec, expected) => {
    const heard = whatIsHeard({
      alone:
        elapsedSec === null
          ? null
          : { final, fillStartSec: 1, elapsedSec, plan: { repeats: 2, unitSec: 2, totalSec: 4 } },
      running,
      playheadSec,
      phrase,
    });
    const audio = heard.audio === phrase.audio ? "phrase" : heard.audio === final ? "final" : null;
    expect({ ...heard, audio }).toEqual(expected);
  });
});

/** A loop over a transport with a hand-set clock and a phrase of a 0.5 tone. */
function setup() {
  const output: PreviewOutput & { clock: number } = {
    canArm: false,
    clock: 0,
    now: () => output.clock,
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
  const audio = tone(0.5, 4);
  transport.setPhrase({ audio, totalSec: 4 });
  const phrase = signal<CurrentPhrase | null>({
    audio,
    totalSec: 4,
    render: plan,
    fill: {} as BuiltFill,
  });
  const shotFill = { id: "ruff", phrase: plan, final: tone(1, 3) } as unknown as BuiltFill;
  const fillPlan = (id: string) => (id === shotFill.id ? plan : null);
  const level = new OutputLevel(transport.running, signal(4));
  const sent: number[] = [];
  const loop = new MeterLoop({
    transport,
    phrase,
    fillPlan,
    level,
    applyGain: (g) => sent.push(g),
  });
  let now = 0;
  const frames = (count: number, advanceSec = 1 / 60) => {
    for (let i = 0; i < count; i++) {
      output.clock += advanceSec;
      now += advanceSec * 1000;
      loop.frame(now);
    }
  };
  return { transport, level, loop, sent, frames, shotFill, output };
}

describe("the meter loop", () => {
  test("the gain goes out on the first frame, then only when it moves by more than 0.0001", () => {
    const { level, sent, frames } = setup();
    frames(3);
    expect(sent).toEqual([1]);
    level.setPosition(UNITY_POSITION + 0.000001); // moves the gain by about 0.000002
    frames(1);
    expect(sent).toEqual([1]);
    level.setPosition(0.36);
    frames(2);
    expect(sent).toHaveLength(2);
    expect(sent[1]).toBeCloseTo(0.1, 9);
  });

  test("idle meters rest; a playing phrase moves them by its level times the gain", () => {
    const { transport, level, loop, frames } = setup();
    frames(10);
    expect([loop.vu[0].shown, loop.led[0].shownDb]).toEqual([0, -120]);
    level.setPosition(0.36); // −20 dB: the 0.5 tone peaks at 0.05
    transport.toggle();
    frames(30);
    expect(loop.led[0].shownDb).toBeCloseTo(20 * Math.log10(0.05), 6);
    expect(loop.vu[1].shown).toBeCloseTo(0, 4); // −20 dB under 0 VU is the left stop
    level.toUnity();
    frames(60);
    expect(loop.vu[0].shown).toBeGreaterThan(0.7);
  });

  test("a shot moves the meters and follows the lane over the last pass, but does not record", () => {
    const { transport, level, loop, sent, frames, shotFill } = setup();
    level.lane.value = flatLane(0.64); // −5 dB
    level.toggleRec();
    frames(1);
    transport.playAlone({ id: "ruff", final: shotFill.final, fillStartSec: 1 });
    frames(20);
    expect(level.playback.value).toBe(0.64);
    expect(sent.at(-1)).toBeCloseTo(faderToGain(0.64), 9);
    expect(loop.led[0].shownDb).toBeCloseTo(-5, 6);
    level.grab();
    frames(5);
    expect(level.writing.value).toBe(false);
    expect(level.lane.value.every((value) => value === 0.64)).toBe(true);
  });

  test("recording while the phrase plays writes every slot passed", () => {
    const { transport, level, frames } = setup();
    level.toggleRec();
    transport.toggle();
    level.grab();
    level.setPosition(0.5);
    // 4 s phrase, 128 slots: a slot is 31.25 ms; 100 ms frames skip three slots at a time. The
    // first frame (at 0.1 s) writes slot 3; the lane starts at the value shown when grabbed.
    frames(20, 0.1);
    const lane = level.lane.value!;
    expect(lane.slice(3, 65).every((value) => value === 0.5)).toBe(true);
    expect([...lane.slice(0, 3), ...lane.slice(65)].every((v) => v === UNITY_POSITION)).toBe(true);
    expect(level.writing.value).toBe(true);
  });
});

describe("sleeping while at rest", () => {
  afterEach(() => vi.unstubAllGlobals());

  /** The loop started over a hand-run frame queue: `run(n)` runs up to n requested frames. */
  function started() {
    const parts = setup();
    let queued: FrameRequestCallback | null = null;
    let now = 0;
    const requests = { count: 0 };
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
      // One frame at a time: a second request before the frame runs would be a second chain.
      expect(queued).toBeNull();
      requests.count++;
      queued = callback;
      return 1;
    });
    vi.stubGlobal("cancelAnimationFrame", () => {
      queued = null;
    });
    const run = (count: number) => {
      let ran = 0;
      while (queued && ran < count) {
        const callback: FrameRequestCallback = queued;
        queued = null;
        parts.output.clock += 1 / 60;
        now += 1000 / 60;
        callback(now);
        ran++;
      }
      return ran;
    };
    parts.loop.start();
    return { ...parts, run, requests };
  }

  test("idle, it runs one frame (the gain goes out) and sleeps", () => {
    const { loop, sent, run } = started();
    expect(loop.awake).toBe(true);
    expect(run(100)).toBe(1);
    expect([loop.awake, sent]).toEqual([false, [1]]);
  });

  test.each([
    ["the play key", (p: ReturnType<typeof started>) => p.transport.toggle()],
    ["a fader move", (p: ReturnType<typeof started>) => p.level.setPosition(0.36)],
    ["a seek", (p: ReturnType<typeof started>) => p.transport.seek(1.5)],
    [
      "a fill heard alone",
      (p: ReturnType<typeof started>) =>
        p.transport.playAlone({ id: "ruff", final: p.shotFill.final, fillStartSec: 1 }),
    ],
    ["a lane drawn", (p: ReturnType<typeof started>) => (p.level.lane.value = flatLane(0.3))],
  ])("%s wakes it", (_name, change) => {
    const parts = started();
    parts.run(100);
    change(parts);
    expect(parts.loop.awake).toBe(true);
  });

  test("while playing it keeps running; after the stop, until the meters have fallen", () => {
    const { transport, loop, run, requests } = started();
    run(1);
    transport.toggle();
    const before = requests.count;
    expect(run(120)).toBe(120);
    expect(requests.count - before).toBe(120);
    expect(loop.led[0].shownDb).toBeGreaterThan(-10);
    transport.toggle();
    // The LED row falls 26 dB/s to the floor at −48 dB and its hold marker follows 1.2 s later.
    const ran = run(1000);
    expect(ran).toBeGreaterThan(60);
    expect(ran).toBeLessThan(400);
    expect(loop.awake).toBe(false);
    expect(loop.led.every((row) => row.shownDb <= -48)).toBe(true);
  });

  test("stopped, nothing wakes it", () => {
    const { transport, loop, run } = started();
    loop.stop();
    transport.toggle();
    expect([loop.awake, run(10)]).toEqual([false, 0]);
  });
});
