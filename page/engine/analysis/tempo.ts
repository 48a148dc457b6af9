/**
 * The loop's own tempo (file name, host agreement, estimate) and the play-at tempo (the host's
 * tempo folded into the loop's octave, or a typed one). Tempi in BPM.
 */
import type { AudioData } from "../core/audioData.ts";
import { detectHits } from "./detectHits.ts";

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
 * Tempo from the onset-strength curve: each beat lag over 190 down to 55 BPM is scored by the
 * mean autocorrelation (per overlapping frame) at one, two, three and four times the lag, so that
 * a lag the groove repeats at on every beat outscores a dotted or triplet lag that only lines up
 * now and then; the score is divided by √lag, as shorter lags repeat more often. Folded into
 * 70..180 with one decimal. Null for silence or audio too short for the slowest lag.
 */
export function estimateTempo(buffer: AudioData): number | null {
  const { flux, fluxHopSec } = detectHits(buffer);
  const frames = flux.length;
  const lagLo = Math.round(60 / 190 / fluxHopSec);
  const lagHi = Math.min(frames - 1, Math.round(60 / 55 / fluxHopSec));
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
  if (bestLag < 0 || !(bestScore > 0)) return null;
  return foldEstimate(60 / (bestLag * fluxHopSec));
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
