/** Small hand-made bars and analyses for the fill engine's tests and benchmarks. */
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import type { FillGenerator, FillSpec } from "../render/fillTypes.ts";
import type { BarAnalysis, Hit, VoiceBand } from "../core/hit.ts";
import type { SyntheticLoop } from "./syntheticLoop.ts";

/** A hit carrying only what the fill engine and the MIDI writer read; the rest neutral. */
export function makeHit(
  time: number,
  band: VoiceBand,
  velocity = 100,
  extra: Partial<Pick<Hit, "amp" | "voices" | "vels">> = {},
): Hit {
  return {
    time,
    amp: extra.amp ?? velocity / 127,
    bands: { sub: 0, body: 0, crack: 0, air: 0, airLo: 0 },
    origin: "wide",
    scores: { kick: 0, snare: 0, hat: 0 },
    band,
    voices: extra.voices ?? [band],
    vels: extra.vels ?? { [band]: velocity },
    velocity,
  };
}

/** An analysis of the given hits at a tempo, for a buffer of `duration` seconds. */
export function makeAnalysis(hits: Hit[], bpm: number, duration = 240 / bpm): BarAnalysis {
  return { onsets: hits, bpm, duration };
}

/** The ground truth of a synthetic loop as an analysis (hits before `untilSec` only). */
export function analysisOfLoop(loop: SyntheticLoop, bpm: number, untilSec = Infinity): BarAnalysis {
  const hits = loop.hits
    .filter((hit) => hit.timeSec < untilSec)
    .map((hit) => makeHit(hit.timeSec, hit.voice, Math.max(1, Math.round(hit.gain * 127))));
  return makeAnalysis(hits, bpm, loop.audio.duration);
}

/** A buffer holding one constant value on every channel. */
export function constantAudio(
  value: number,
  seconds: number,
  sampleRate = 48000,
  channels = 1,
): AudioData {
  const length = Math.round(seconds * sampleRate);
  return makeAudioData(
    Array.from({ length: channels }, () => new Float32Array(length).fill(value)),
    sampleRate,
  );
}

/** A buffer of `seconds` whose every channel is made by `sample(n)`. */
export function audioOf(
  seconds: number,
  sample: (n: number) => number,
  sampleRate = 48000,
  channels = 1,
): AudioData {
  const data = Float32Array.from({ length: Math.round(seconds * sampleRate) }, (_, n) => sample(n));
  return makeAudioData(
    Array.from({ length: channels }, () => data.slice()),
    sampleRate,
  );
}

/** A fill record around a generator, for tests. */
export function testFill(build: FillGenerator, beats = 2, id = "test"): FillSpec {
  return { id, family: "pocket", color: "#e0533b", label: "Test", blurb: "", beats, build };
}
