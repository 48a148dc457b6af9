/**
 * Finding a clean loop of 8, 4 or 2 bars inside a capture: candidate starts on strong hits,
 * scored by how well the onset-strength curve repeats one loop later (or, when the take is too
 * short for that, one bar later and half a loop later). Longer loops win while they score
 * within 0.07 of the best; of the starts that repeat about as well, the earliest wins.
 */
import type { AudioData } from "../core/audioData.ts";
import { barLengthSec } from "./bars.ts";
import { detectHits } from "./detectHits.ts";
import { smooth5 } from "./envelope.ts";

export interface LoopWindow {
  startSec: number;
  endSec: number;
  /** 2, 4 or 8. */
  bars: number;
  /** Correlation, −1..1. */
  score: number;
}

const MAX_STARTS = 24;
const PREFERENCE_MARGIN = 0.07;
const LEAST_SCORE = 0.35;
/**
 * Starts of one bar count scoring within this of its best repeat about equally well (a groove
 * repeats from any of its beats); the earliest of them is taken, since a take that starts after
 * silence starts on the loop's first downbeat.
 */
const SAME_SCORE_MARGIN = 0.05;

export function findLoopInCapture(
  capture: AudioData,
  bpm: number,
  barCounts: readonly number[] = [8, 4, 2],
): LoopWindow | null {
  const { onsets, flux, fluxHopSec: hop } = detectHits(capture);
  if (onsets.length === 0) return null;
  const curve = smooth5(flux);
  const loudest = Math.max(...onsets.map((h) => h.velocity));
  const starts = onsets
    .filter((h) => h.velocity >= 0.65 * loudest)
    .map((h) => Math.max(0, h.time - 0.005))
    .slice(0, MAX_STARTS);
  const barSec = barLengthSec(bpm);

  const candidates: LoopWindow[] = [];
  for (const bars of barCounts) {
    const loopSec = bars * barSec;
    const K = Math.floor(loopSec / hop);
    const M = Math.floor(barSec / hop);
    if (K < 4 || M < 2) continue;
    for (const S of starts) {
      if (S + loopSec > capture.duration + 0.08 * barSec) continue;
      const N = Math.floor(S / hop);
      const O = Math.min(curve.length - N - K, K);
      let score: number;
      if (O >= M) {
        score = match(curve, N, N + K, O);
      } else if (bars > 1) {
        const half = Math.floor(K / 2);
        score = Math.max(match(curve, N, N + M, K - M), match(curve, N, N + half, half));
      } else {
        continue;
      }
      candidates.push({ startSec: S, endSec: S + loopSec, bars, score });
    }
  }
  if (candidates.length === 0) return null;
  const best = candidates.reduce((b, c) => (c.score > b.score ? c : b));
  for (const bars of barCounts) {
    const ofCount = candidates.filter((c) => c.bars === bars);
    if (ofCount.length === 0) continue;
    const top = ofCount.reduce((b, c) => (c.score > b.score ? c : b));
    if (top.score >= best.score - PREFERENCE_MARGIN && top.score > LEAST_SCORE) {
      const earliest = ofCount
        .filter((c) => c.score >= top.score - SAME_SCORE_MARGIN)
        .reduce((b, c) => (c.startSec < b.startSec ? c : b));
      return earliest;
    }
  }
  return null;
}

/**
 * The best Pearson correlation of curve[A .. A + L − 1] with curve[C + d .. C + d + L − 1] over
 * d = −3..3, counting only shifts whose second span lies inside the curve; −1 when none does.
 */
function match(curve: Float64Array, A: number, C: number, L: number): number {
  let best = -1;
  if (L <= 0 || A < 0 || A + L > curve.length) return best;
  for (let d = -3; d <= 3; d++) {
    const from = C + d;
    if (from < 0 || from + L > curve.length) continue;
    best = Math.max(best, pearson(curve, A, from, L));
  }
  return best;
}

function pearson(curve: Float64Array, a: number, b: number, length: number): number {
  let meanA = 0;
  let meanB = 0;
  for (let i = 0; i < length; i++) {
    meanA += curve[a + i];
    meanB += curve[b + i];
  }
  meanA /= length;
  meanB /= length;
  let cov = 0;
  let varA = 0;
  let varB = 0;
  for (let i = 0; i < length; i++) {
    const da = curve[a + i] - meanA;
    const db = curve[b + i] - meanB;
    cov += da * db;
    varA += da * da;
    varB += db * db;
  }
  const root = Math.sqrt(varA * varB);
  return root <= 1e-12 ? 0 : cov / root;
}
