/**
 * The loop's own tempo (file name, host agreement, estimate) and the play-at tempo (the host's
 * tempo folded into the loop's octave, or a typed one). Tempi in BPM.
 */
import type { AudioData } from "../core/audioData.ts";
import { detectHits } from "./detectHits.ts";
import type { Hit } from "../core/hit.ts";

export const MIN_TEMPO = 40;
export const MAX_TEMPO = 300;
/** Play-at tempi closer than this to the loop tempo count as the loop tempo itself. */
export const SAME_TEMPO_BPM = 0.05;
/** Tempo used when nothing else gives one (flagged as an estimate). */
export const DEFAULT_TEMPO = 90;

const clampTempo = (bpm: number) => Math.min(MAX_TEMPO, Math.max(MIN_TEMPO, bpm));

/**
 * A tempo written in a file name: "120bpm", "bpm-87.5" (40..300), else the one lone run of 2–3
 * digits in 50..240 ("Funk 96.wav"); null when there is none or more than one.
 */
export function tempoFromFileName(fileName: string): number | null {
  const dot = fileName.lastIndexOf(".");
  const name = dot >= 0 ? fileName.slice(0, dot) : fileName;
  const marked =
    /(\d{2,3}(?:\.\d)?)\s*[-_ ]?bpm/i.exec(name) ?? /bpm[-_ ]?(\d{2,3}(?:\.\d)?)/i.exec(name);
  if (marked) {
    const bpm = Number(marked[1]);
    if (bpm >= MIN_TEMPO && bpm <= MAX_TEMPO) return bpm;
  }
  const lone = [...name.matchAll(/(?<![\d.])\d{2,3}(?!\d)/g)]
    .map((m) => Number(m[0]))
    .filter((n) => n >= 50 && n <= 240);
  return lone.length === 1 ? lone[0] : null;
}

/** The host tempo when the estimate lies within 3 % of it, of twice it or of half it; else null. */
export function hostTempoIfAgrees(estimateBpm: number, hostBpm: number): number | null {
  if (!(hostBpm > 0)) return null;
  const agrees = [hostBpm, hostBpm * 2, hostBpm / 2].some(
    (c) => Math.abs(estimateBpm - c) <= 0.03 * c,
  );
  return agrees ? hostBpm : null;
}

/** Folds a tempo into 70 ≤ t < 180 by octaves, then rounds to one decimal. */
export function foldEstimate(bpm: number): number {
  let t = bpm;
  while (t < 70) t *= 2;
  while (t >= 180) t /= 2;
  return Math.round(t * 10) / 10;
}

/** Beat multiples summed into a lag's score: one, two, three and four beats. */
const BEAT_MULTIPLES = 4;
/** A multiple counts only while it spans at most this share of the curve (enough overlap left). */
const MOST_LAG_SHARE = 0.75;

/**
 * Tempo of a take that is not cut to whole bars (a capture): the beat lag over 190 down to 55
 * BPM whose onset-strength autocorrelation, averaged over one to four beats and divided by √lag,
 * is highest, folded into 70..180 with one decimal. Null for silence or audio too short for the
 * slowest lag.
 */
export function estimateTakeTempo(buffer: AudioData): number | null {
  const { flux, fluxHopSec } = detectHits(buffer);
  const lag = periodicityLag(flux, fluxHopSec);
  return lag == null ? null : foldEstimate(60 / (lag * fluxHopSec));
}

/**
 * The beat lag, in frames, that the onset curve repeats at best: each lag over 190 down to 55 BPM
 * is scored by the mean autocorrelation (per overlapping frame) at one, two, three and four times
 * the lag, so that a lag the groove repeats at on every beat outscores a dotted or triplet lag that
 * only lines up now and then; the score is divided by √lag, as shorter lags repeat more often.
 * Null when no lag fits the curve or the curve is silent.
 */
function periodicityLag(flux: Float32Array, hopSec: number): number | null {
  const frames = flux.length;
  const lagLo = Math.round(60 / 190 / hopSec);
  const lagHi = Math.min(frames - 1, Math.round(60 / 55 / hopSec));
  if (lagHi <= lagLo) return null;
  const longestLag = Math.max(lagHi, Math.floor(frames * MOST_LAG_SHARE));
  // Mean products are computed only at the lags some multiple asks for.
  const meanProduct = new Float64Array(longestLag + 1).fill(NaN);
  const productAt = (lag: number) => {
    if (Number.isNaN(meanProduct[lag])) {
      let sum = 0;
      for (let g = 0; g + lag < frames; g++) sum += flux[g] * flux[g + lag];
      meanProduct[lag] = sum / (frames - lag);
    }
    return meanProduct[lag];
  };
  let bestLag = -1;
  let bestScore = -Infinity;
  for (let lag = lagLo; lag <= lagHi; lag++) {
    let sum = 0;
    let counted = 0;
    for (let k = 1; k <= BEAT_MULTIPLES; k++) {
      if (k > 1 && k * lag > longestLag) break;
      sum += productAt(k * lag);
      counted++;
    }
    const score = sum / counted / Math.sqrt(lag);
    if (score > bestScore) {
      bestScore = score;
      bestLag = lag;
    }
  }
  return bestLag < 0 || !(bestScore > 0) ? null : bestLag;
}

/** Tempi a loop's estimate may take, BPM. */
const LOOP_TEMPO_LO = 40;
const LOOP_TEMPO_HI = 300;
/**
 * A whole-bar tempo is searched within this share either side of the exact fit (a loop trimmed
 * a little short or long still fits).
 */
const BAR_FIT_TOLERANCE = 0.025;
/**
 * The whole-bar tempi are kept when their best periodicity is at least SURE_BAR_FIT_SHARE of the
 * best periodicity at any tempo, or at least BAR_FIT_SHARE of it while that best tempo is an
 * octave of theirs; otherwise the loop is taken not to be cut to whole bars.
 */
const SURE_BAR_FIT_SHARE = 0.9;
const BAR_FIT_SHARE = 0.6;
/** Tempi outside this range, BPM, lose OUTSIDE_PENALTY per octave in the metre score. */
const USUAL_TEMPO_LO = 58;
const USUAL_TEMPO_HI = 185;
const OUTSIDE_PENALTY = 4;
/**
 * What a snare-like hit on each beat of the bar says for a tempo: for it on two and four, against
 * it on the one, and half against it on three (a half-time snare, or the backbeat at double tempo).
 */
const BACKBEAT_WEIGHT = [-1, 1, -0.5, 1];
/** Beat positions within this share of a beat count as on that beat. */
const ON_BEAT = 0.13;

/**
 * Tempo of a loop, which is cut to a whole number of bars of four beats (method: circular
 * autocorrelation of the onset-strength curve, scored at one to four beats, over the tempi that
 * make the loop's length whole bars; octave errors settled by metre, after the beat-and-bar
 * salience of Klapuri, Eronen and Astola, "Analysis of the meter of acoustic musical signals",
 * 2006). The tempi at which the loop's length is 1, 2, 3 … bars within 40..300 BPM are grouped by
 * octaves (n, 2n, 4n … bars); the group whose best member repeats best wins, and within it the
 * member whose hits read most like a bar of 4/4 (snares on beats two and four, a kick on the one,
 * hats at most four to a beat, a tempo within 58..185). When no whole-bar tempo repeats nearly
 * as well as the best tempo at all, the loop is not cut to bars: that best tempo is taken, its
 * octave chosen the same way. One decimal; null for silence or audio shorter than a slow beat.
 */
export function estimateTempo(buffer: AudioData): number | null {
  const { flux, fluxHopSec, onsets } = detectHits(buffer);
  const frames = flux.length;
  const duration = buffer.duration;
  if (frames < 2 || !(duration > 0) || Math.round(60 / 55 / fluxHopSec) >= frames) return null;
  const salience = circularSalience(flux);
  const lagOf = (bpm: number) => 60 / bpm / fluxHopSec;
  const best = (bpm: number, tolerance: number) => {
    let top = -Infinity;
    let topBpm = bpm;
    const steps = 8;
    for (let i = -steps; i <= steps; i++) {
      const t = bpm * (1 + (tolerance * i) / steps);
      const s = salience(lagOf(t));
      if (s > top) {
        top = s;
        topBpm = t;
      }
    }
    return { score: top, bpm: topBpm };
  };

  // The best tempo at all, then the best group of whole-bar tempi.
  let free = { score: -Infinity, bpm: 0 };
  for (let lag = Math.round(lagOf(190)); lag <= Math.round(lagOf(55)); lag++) {
    const s = salience(lag);
    if (s > free.score) free = { score: s, bpm: 60 / (lag * fluxHopSec) };
  }
  if (!(free.score > 0)) return null;
  const oneBarBpm = 240 / duration;
  let group: number[] = [];
  let groupScore = -Infinity;
  for (let n = 1; n * oneBarBpm <= LOOP_TEMPO_HI; n++) {
    if (n % 2 === 0) continue;
    const members: number[] = [];
    for (let m = n; m * oneBarBpm <= LOOP_TEMPO_HI; m *= 2)
      if (m * oneBarBpm >= LOOP_TEMPO_LO) members.push(m * oneBarBpm);
    if (members.length === 0) continue;
    const score = Math.max(...members.map((t) => best(t, BAR_FIT_TOLERANCE).score));
    if (score > groupScore) {
      groupScore = score;
      group = members;
    }
  }
  const octaveOfFree = (bpm: number) => {
    const octaves = Math.log2(bpm / free.bpm);
    return Math.abs(octaves - Math.round(octaves)) <= Math.log2(1 + BAR_FIT_TOLERANCE);
  };
  const wholeBars =
    groupScore >= SURE_BAR_FIT_SHARE * free.score ||
    (groupScore >= BAR_FIT_SHARE * free.score && group.some(octaveOfFree));
  if (!wholeBars) {
    group = [];
    for (let t = free.bpm / 8; t <= LOOP_TEMPO_HI; t *= 2) if (t >= LOOP_TEMPO_LO) group.push(t);
  }
  let chosen = group[0];
  let chosenScore = -Infinity;
  for (const bpm of group) {
    const score = metreScore(onsets, bpm, duration);
    if (score > chosenScore) {
      chosenScore = score;
      chosen = bpm;
    }
  }
  return Math.round(chosen * 10) / 10;
}

/**
 * Periodicity of a loop's onset curve at a (fractional) beat lag: the mean, over one to four
 * beats, of the circular autocorrelation (the loop wraps onto its own start), linearly
 * interpolated between whole-frame lags.
 */
function circularSalience(flux: Float32Array): (lag: number) => number {
  const frames = flux.length;
  const cache = new Map<number, number>();
  const productAt = (lag: number) => {
    const l = ((lag % frames) + frames) % frames;
    let v = cache.get(l);
    if (v === undefined) {
      let sum = 0;
      for (let g = 0; g < frames; g++) sum += flux[g] * flux[(g + l) % frames];
      v = sum / frames;
      cache.set(l, v);
    }
    return v;
  };
  return (lag: number) => {
    let sum = 0;
    for (let k = 1; k <= BEAT_MULTIPLES; k++) {
      const x = k * lag;
      const i = Math.floor(x);
      const f = x - i;
      sum += (1 - f) * productAt(i) + f * productAt(i + 1);
    }
    return sum / BEAT_MULTIPLES;
  };
}

/**
 * How well the hits read as bars of 4/4 at `bpm`, the loop's start on a downbeat: the snare-like
 * (mid) weight on beats two and four less that on one and three, as a share of all mid weight;
 * half the low weight on the one less that off the beat, as a share; less one for hats more than
 * four and a half to a beat; less four per octave outside 58..185 BPM (a half-time groove at 85
 * reads as a backbeat at 42.5, which only the tempo rules out).
 */
function metreScore(hits: readonly Hit[], bpm: number, duration: number): number {
  const beat = 60 / bpm;
  let midAll = 0;
  let backbeat = 0;
  let lowAll = 0;
  let lowOne = 0;
  let highs = 0;
  for (const h of hits) {
    const pos = (h.time / beat) % 4;
    const beatIndex = Math.round(pos) % 4;
    const onBeat = Math.abs(pos - Math.round(pos)) <= ON_BEAT;
    if (h.voices.includes("mid")) {
      const w = (h.vels.mid ?? h.velocity) ** 2;
      midAll += w;
      if (onBeat) backbeat += w * BACKBEAT_WEIGHT[beatIndex];
    }
    if (h.voices.includes("low")) {
      const w = h.vels.low ?? h.velocity;
      lowAll += w;
      if (onBeat && beatIndex === 0) lowOne += w;
      else if (!onBeat) lowOne -= w;
    }
    if (h.voices.includes("high")) highs++;
  }
  const hatsPerBeat = highs / (duration / beat);
  return (
    (midAll > 0 ? backbeat / midAll : 0) +
    (lowAll > 0 ? (0.5 * lowOne) / lowAll : 0) -
    (hatsPerBeat > 4.5 ? 1 : 0) -
    OUTSIDE_PENALTY * Math.max(0, Math.log2(USUAL_TEMPO_LO / bpm), Math.log2(bpm / USUAL_TEMPO_HI))
  );
}

/**
 * The host tempo folded to the loop: of host ÷ 2, host and host × 2 the one closest to the loop
 * tempo on a log scale (host itself unless another is strictly closer), clamped to 40..300.
 */
export function foldHostTempo(hostBpm: number, loopBpm: number): number {
  const distance = (bpm: number) => Math.abs(Math.log(bpm / loopBpm));
  let best = hostBpm;
  for (const candidate of [hostBpm / 2, hostBpm * 2]) {
    if (distance(candidate) < distance(best)) best = candidate;
  }
  return clampTempo(best);
}

/** A play-at tempo as stored: null when within 0.05 BPM of the loop tempo. */
export function playAtOrNull(bpm: number, loopBpm: number): number | null {
  return Math.abs(bpm - loopBpm) < SAME_TEMPO_BPM ? null : bpm;
}

/** A typed tempo: a decimal number clamped to 40..300; anything else null. */
export function parseTempo(text: string): number | null {
  if (!/^\s*(\d+(\.\d*)?|\.\d+)\s*$/.test(text)) return null;
  return clampTempo(Number(text));
}
