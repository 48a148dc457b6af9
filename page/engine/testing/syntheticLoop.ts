/**
 * Deterministic drum grooves for tests and benchmarks. Each stroke is a simple model of its drum:
 * kick = decaying low sine sweep, snare = tone plus noise burst, hat = high-passed noise tick.
 * Noise comes from a seeded PRNG, so the same options always give the same samples.
 */
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import type { VoiceBand } from "../core/hit.ts";

/** Sixteenth-note steps (0..15) of one bar per voice. */
export type DrumPattern = Partial<Record<VoiceBand, readonly number[]>>;

export interface SyntheticLoopOptions {
  /** Tempo in BPM; a bar is four beats. Default 120. */
  bpm?: number;
  /** Whole bars to write. Default 1. */
  bars?: number;
  /** Default 48000. */
  sampleRate?: number;
  /** Default 2; every channel carries the same mix, hats panned slightly right. */
  channels?: number;
  /** Voices to play. Default all three. */
  voices?: readonly VoiceBand[];
  /** Steps per voice, repeated every bar. Default `BASIC_GROOVE`. */
  pattern?: DrumPattern;
  /** PRNG seed for noise and small level variations. Default 1. */
  seed?: number;
}

export interface SyntheticHit {
  timeSec: number;
  voice: VoiceBand;
  /** Linear gain of the stroke, 0..1. */
  gain: number;
}

export interface SyntheticLoop {
  audio: AudioData;
  /** Every stroke written, in time order (the ground truth). */
  hits: SyntheticHit[];
}

/** Kick on 1 and the "and" of 3, snare on 2 and 4, eighth-note hats. */
export const BASIC_GROOVE: DrumPattern = {
  low: [0, 8, 10],
  mid: [4, 12],
  high: [0, 2, 4, 6, 8, 10, 12, 14],
};

/** mulberry32: a small, fast, seedable PRNG returning uniform values in [0, 1). */
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const ATTACK_SEC = 0.001;
/** Keeps a kick and a hat struck together below full scale. */
const MIX_GAIN = 0.75;

/**
 * Adds one stroke of `voice` into `out` starting at sample `start` (strokes sum; the tail is cut
 * at the end of the array). `random` supplies the noise.
 */
export function addStroke(
  out: Float32Array,
  voice: VoiceBand,
  start: number,
  sampleRateHz: number,
  gain: number,
  random: () => number,
): void {
  const attack = Math.max(1, Math.round(ATTACK_SEC * sampleRateHz));
  const render = voice === "low" ? kickSample : voice === "mid" ? snareSample : hatSample;
  const lengthSec = voice === "low" ? 0.35 : voice === "mid" ? 0.25 : 0.08;
  const n = Math.min(out.length - start, Math.round(lengthSec * sampleRateHz));
  const state = { phase: 0, hp1: 0, hp1In: 0, hp2: 0, hp2In: 0 };
  for (let i = 0; i < n; i++) {
    const tSec = i / sampleRateHz;
    const ramp = i < attack ? i / attack : 1;
    out[start + i] += gain * ramp * render(tSec, sampleRateHz, random, state);
  }
}

interface StrokeState {
  phase: number;
  hp1: number;
  hp1In: number;
  hp2: number;
  hp2In: number;
}

function kickSample(tSec: number, rateHz: number, _r: () => number, s: StrokeState): number {
  const freqHz = 48 + 110 * Math.exp(-tSec / 0.03);
  s.phase += (2 * Math.PI * freqHz) / rateHz;
  return 0.9 * Math.exp(-tSec / 0.12) * Math.sin(s.phase);
}

function snareSample(tSec: number, rateHz: number, random: () => number, s: StrokeState): number {
  s.phase += (2 * Math.PI * 190) / rateHz;
  const tone = 0.35 * Math.exp(-tSec / 0.07) * Math.sin(s.phase);
  const noise = 0.55 * Math.exp(-tSec / 0.09) * highPass(random() * 2 - 1, 1500, rateHz, s);
  return tone + noise;
}

function hatSample(tSec: number, rateHz: number, random: () => number, s: StrokeState): number {
  return 0.45 * Math.exp(-tSec / 0.02) * highPass(random() * 2 - 1, 7000, rateHz, s);
}

/** Two cascaded one-pole high-passes at `cutoffHz`. */
function highPass(x: number, cutoffHz: number, rateHz: number, s: StrokeState): number {
  const rc = 1 / (2 * Math.PI * cutoffHz);
  const a = rc / (rc + 1 / rateHz);
  s.hp1 = a * (s.hp1 + x - s.hp1In);
  s.hp1In = x;
  s.hp2 = a * (s.hp2 + s.hp1 - s.hp2In);
  s.hp2In = s.hp1;
  return s.hp2;
}

/** Writes a groove of whole bars; the length is round(bars × 240 ÷ bpm × rate) frames. */
export function syntheticLoop(options: SyntheticLoopOptions = {}): SyntheticLoop {
  const bpm = options.bpm ?? 120;
  const bars = options.bars ?? 1;
  const rateHz = options.sampleRate ?? 48000;
  const channelCount = options.channels ?? 2;
  const voices = options.voices ?? ["low", "mid", "high"];
  const pattern = options.pattern ?? BASIC_GROOVE;
  const random = seededRandom(options.seed ?? 1);

  const barSec = 240 / bpm;
  const stepSec = barSec / 16;
  const length = Math.max(1, Math.round(bars * barSec * rateHz));
  const mix: Record<VoiceBand, Float32Array> = {
    low: new Float32Array(length),
    mid: new Float32Array(length),
    high: new Float32Array(length),
  };
  const hits: SyntheticHit[] = [];
  for (let bar = 0; bar < bars; bar++) {
    for (const voice of voices) {
      for (const step of pattern[voice] ?? []) {
        const timeSec = bar * barSec + step * stepSec;
        const start = Math.round(timeSec * rateHz);
        if (start >= length) continue;
        const accent = voice === "high" && step % 4 !== 0 ? 0.6 : 1;
        const gain = accent * (0.85 + 0.15 * random());
        addStroke(mix[voice], voice, start, rateHz, gain, random);
        hits.push({ timeSec: start / rateHz, voice, gain });
      }
    }
  }
  hits.sort((a, b) => a.timeSec - b.timeSec);

  const channels = Array.from({ length: channelCount }, (_, c) => {
    const hatPan = channelCount > 1 && c === 0 ? 0.8 : 1;
    const out = new Float32Array(length);
    for (let i = 0; i < length; i++)
      out[i] = MIX_GAIN * (mix.low[i] + mix.mid[i] + hatPan * mix.high[i]);
    return out;
  });
  return { audio: makeAudioData(channels, rateHz), hits };
}
