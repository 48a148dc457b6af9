import { describe, expect, test } from "vitest";
import { makeAudioData } from "../core/audioData.ts";
import { trimLoop } from "./trimLoop.ts";

const RATE = 48000;
const ones = (frames: number) => makeAudioData([new Float32Array(frames).fill(1)], RATE);

describe("trimLoop", () => {
  test("a loop from 0 s fades 3 ms linearly at both ends", () => {
    const out = trimLoop(ones(RATE), 0, 0.5).getChannelData(0);
    const fade = 144;
    expect(out.length).toBe(RATE / 2);
    expect(out[0]).toBe(0);
    expect(out[fade - 1]).toBeCloseTo((fade - 1) / fade, 6);
    expect(out[fade]).toBe(1);
    expect(out[out.length - 1]).toBe(0);
    expect(out[out.length - 1 - fade]).toBe(1);
  });

  test("a loop from 5 ms at 48 kHz crossfades over the 240 samples before it, not 576", () => {
    // Before the start the take holds 2, inside it 1: the blend shows where the crossfade runs.
    const take = new Float32Array(RATE).fill(1);
    take.fill(2, 0, 240);
    const out = trimLoop(makeAudioData([take], RATE), 0.005, 0.505).getChannelData(0);
    const u = RATE / 2;
    expect(out.length).toBe(u);
    expect(out[0]).toBe(1);
    expect(out[u - 241]).toBe(1);
    const theta = (1 / 241) * (Math.PI / 2);
    expect(out[u - 240]).toBeCloseTo(Math.cos(theta) + 2 * Math.sin(theta), 5);
    const last = (240 / 241) * (Math.PI / 2);
    expect(out[u - 1]).toBeCloseTo(Math.cos(last) + 2 * Math.sin(last), 5);
  });

  test("an end past the take is cut at its end; channels and rate are kept", () => {
    const take = makeAudioData([new Float32Array(1000), new Float32Array(1000)], 44100);
    const out = trimLoop(take, 0.01, 1);
    expect([out.length, out.numberOfChannels, out.sampleRate]).toEqual([559, 2, 44100]);
  });
});
