/**
 * The page's own time-stretch for drum loops: every attack is kept intact and moved to its time
 * ÷ q; the space between attacks is cut (q > 1) or filled (q < 1) by crossfaded loops of each
 * hit's tail. Loops without attacks go to `stretchWsola`.
 */
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import { stretchWsola, type FrameRange } from "./stretchWsola.ts";

const raisedCosine = (x: number) => 0.5 - 0.5 * Math.cos(Math.PI * x);

/**
 * Stretches `range` of `audio` (one or two channels, default the whole buffer) by q = play-at
 * tempo ÷ loop tempo. Stereo output of max(1, round(range length ÷ q)) frames at the same rate.
 */
export function stretchOnsets(audio: AudioData, q: number, range?: FrameRange): AudioData {
  const r = audio.sampleRate;
  const start = range?.start ?? 0;
  const end = range?.end ?? audio.length;
  const length = Math.max(0, end - start);
  const outFrames = Math.max(1, Math.round(length / q));
  const sources = [
    audio.getChannelData(0),
    audio.getChannelData(Math.min(1, audio.numberOfChannels - 1)),
  ];
  const [left, right] = sources;
  const at = (c: number, pos: number) => sources[c][Math.min(Math.max(pos, start), end - 1)] ?? 0;

  // Onset strength: rises of the RMS of the first difference of the mono mix.
  const h = Math.max(32, Math.round(r * 0.004));
  const F = Math.max(1, Math.floor(length / h));
  const rms = differenceRms(left, right, start, end, h, F);
  const p = new Float64Array(F);
  for (let j = 1; j < F; j++) p[j] = Math.max(0, rms[j] - rms[j - 1]);

  const W = Math.max(4, Math.round((r * 0.25) / h));
  const isPeak = (j: number, factor: number, floor: number) => {
    if (p[j] < p[j - 1] || p[j] < p[j + 1] || p[j] < floor) return false;
    let sum = 0;
    const from = Math.max(0, j - W);
    const to = Math.min(F, j + W);
    for (let g = from; g < to; g++) sum += p[g];
    return p[j] >= (factor * sum) / (to - from);
  };
  const G = Math.round((r * 0.028) / h);
  const strong: number[] = [];
  const weak: number[] = [];
  for (let j = 1; j <= F - 2; j++) {
    if (isPeak(j, 1.15, 0.00005)) weak.push(start + j * h);
    if (!isPeak(j, 1.8, 0.0001)) continue;
    const last = strong[strong.length - 1];
    if (last !== undefined && j - last < G) {
      if (p[j] > p[last]) strong[strong.length - 1] = j;
    } else {
      strong.push(j);
    }
  }
  if (strong.length === 0) return stretchWsola(audio, q, { start, end });

  const preRoll = Math.round(r * 0.003);
  const minSegment = Math.round(r * 0.01);
  const unfiltered = [start, ...strong.map((j) => Math.max(start, start + j * h - preRoll)), end];
  const bounds = [start];
  for (let i = 1; i < unfiltered.length; i++) {
    if (unfiltered[i] - unfiltered[i - 1] > minSegment) bounds.push(unfiltered[i]);
  }
  if (bounds[bounds.length - 1] !== end) bounds.push(end);

  const out = [new Float32Array(outFrames), new Float32Array(outFrames)];
  const I = Math.round(r * 0.01);
  const fadeIn = Math.round(r * 0.002);
  for (let s = 0; s + 1 < bounds.length; s++) {
    const a = bounds[s];
    const b = bounds[s + 1];
    const isLast = s + 2 === bounds.length;
    const outStart = Math.round((a - start) / q);
    const outEnd = isLast ? outFrames : Math.min(outFrames, Math.round((b - start) / q));
    const sourceEnd = Math.min(end, b + preRoll);
    fillSegment(out, sources, at, { a, b, sourceEnd, outStart, outEnd, weak, r, I });

    const K = outEnd - outStart;
    if (s > 0) {
      const n = Math.min(fadeIn, Math.floor(K / 2));
      for (let x = 0; x < n; x++) {
        const gain = raisedCosine(x / n);
        for (const o of out) o[outStart + x] *= gain;
      }
    }
    if (!isLast || K < end - a) {
      const n = Math.min(Math.round(r * 0.02), K);
      for (let x = 0; x < n; x++) {
        const gain = raisedCosine(x / n);
        for (const o of out) o[outEnd - 1 - x] *= gain;
      }
    }
  }
  return makeAudioData(out, r);
}

/**
 * RMS of the first difference of the mono mix over each of `frames` frames of `hop` samples from
 * `start` (the first sample of the range has no difference and is left out).
 */
function differenceRms(
  left: Float32Array,
  right: Float32Array,
  start: number,
  end: number,
  hop: number,
  frames: number,
): Float64Array {
  const rms = new Float64Array(frames);
  for (let j = 0; j < frames; j++) {
    const from = Math.max(start + 1, start + j * hop);
    const to = Math.min(end, start + (j + 1) * hop);
    let sum = 0;
    for (let i = from; i < to; i++) {
      const d = (left[i] + right[i] - left[i - 1] - right[i - 1]) / 2;
      sum += d * d;
    }
    rms[j] = to > from ? Math.sqrt(sum / (to - from)) : 0;
  }
  return rms;
}

interface Segment {
  a: number;
  b: number;
  sourceEnd: number;
  outStart: number;
  outEnd: number;
  weak: number[];
  r: number;
  /** Crossfade length, frames (10 ms). */
  I: number;
}

/**
 * Fills one segment's output: copy, loop back with a crossfade, or echo the tail out. `at` reads
 * a channel with the position held inside the range; `sources` are the channels themselves.
 */
function fillSegment(
  out: Float32Array[],
  sources: Float32Array[],
  at: (channel: number, pos: number) => number,
  { a, b, sourceEnd, outStart, outEnd, weak, r, I }: Segment,
): void {
  let pos = a;
  let k = outStart;
  const twoMs = Math.round(r * 0.002);
  while (k < outEnd) {
    const sourceLeft = sourceEnd - pos;
    if (sourceLeft > I || outEnd - k <= sourceLeft) {
      // A straight copy, to the end of the segment when the source outlasts it, else until I
      // frames of source remain (the two lengths shrink together, so the case holds throughout).
      const run = outEnd - k <= sourceLeft ? outEnd - k : Math.min(outEnd - k, sourceLeft - I);
      for (let c = 0; c < 2; c++) {
        const source = sources[c];
        if (pos >= 0 && pos + run <= source.length) out[c].set(source.subarray(pos, pos + run), k);
        else for (let i = 0; i < run; i++) out[c][k + i] = at(c, pos + i);
      }
      pos += run;
      k += run;
      continue;
    }
    let loopPoint = a + Math.min(Math.round(r * 0.04), Math.floor((b - a) / 2));
    const usable = weak.filter((w) => w > a && w <= pos - 2 * I);
    if (usable.length > 0) {
      loopPoint = Math.max(loopPoint, usable[usable.length - 1] + Math.round(r * 0.005));
    }
    const jump = Math.min(Math.round(r * 0.08), pos - loopPoint);
    if (jump > I) {
      const n = Math.min(I, outEnd - k);
      for (let i = 0; i < n; i++) {
        const w = 0.5 + 0.5 * Math.cos((Math.PI * i) / I);
        for (let c = 0; c < 2; c++)
          out[c][k + i] = at(c, pos + i) * w + at(c, pos - jump + i) * (1 - w);
      }
      k += n;
      pos = pos - jump + I;
      continue;
    }
    // No room to loop: echo the last g frames under a Hann window, fading, then silence.
    const g = Math.min(Math.round(r * 0.012), Math.max(0, pos - a - twoMs));
    if (g <= twoMs) return;
    for (let gain = 0.6; gain > 0.02 && k < outEnd; gain *= 0.55) {
      for (let i = 0; i < g && k < outEnd; i++, k++) {
        const hann = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (g - 1));
        for (let c = 0; c < 2; c++) out[c][k] = gain * hann * at(c, pos - g + i);
      }
    }
    return;
  }
}
