/**
 * The analysis stage takes decoded audio and gives its tempo, bars, the chosen bar's hits with
 * their voices and velocities, and, for captures, the loop found in a take.
 *
 * Drum hit detection. Onsets come from four detectors: a wide-band onset-strength curve (rises
 * of the low, mid and high envelopes, with adaptive threshold, least gap and decaying masking),
 * a kick-band pass (two 120 Hz low-passes), a hat-band pass (two 6 kHz high-passes, 3.5 kHz for
 * dark hats), soft-stroke passes (steep rises of the mid, snare-body and hat envelopes in
 * decibels, for ghost notes, grace notes, roll strokes and quiet hats) and a choke pass (a
 * ringing open hat cut short by the hat stroke that closes it). Each hit's spectrum is measured
 * in five bands and an eleven-band profile, and classified by `classifyHits`.
 */
import type { AudioData } from "../core/audioData.ts";
import {
  bandPass as bandPassSection,
  BiquadPair,
  flushTiny,
  highPass,
  lowPass,
  type BiquadCoefficients,
} from "./biquad.ts";
import { classifyHits, type MeasuredHit } from "./classifyHits.ts";
import {
  FrameRmsAccumulator,
  frameCount,
  HOP,
  localMean,
  smooth5,
  smoothCentred,
} from "./envelope.ts";
import { powerSpectrum } from "./fft.ts";
import { profileOf } from "./kitModel.ts";
import type { BarAnalysis, DetectionResult, HitBands, HitOrigin } from "../core/hit.ts";
import { mixToMono } from "../core/mixToMono.ts";
import { markFirst } from "../core/stageMarks.ts";

/** Masking after an accepted wide hit: window and decay time constant, seconds. */
const MASK_SEC = 0.15;
const MASK_DECAY_SEC = 0.075;
/** An onset must be followed by this rise of some envelope over the next 5 frames. */
const RISE_FACTOR = 1.26;
const RISE_FRAMES = 5;
/**
 * Many kicks' body swells 40–90 ms after their click, from a low end already high: a kick-band
 * rise that soon after a kick-like hit holding at least `KICK_SWELL_SHARE` of the low end there
 * is then must be steeper to count as a new kick.
 */
const KICK_SWELL_SEC = 0.1;
const KICK_SWELL_SHARE = 0.25;
const KICK_RISE_FACTOR = 2.5;
/** A band hit also sounds another voice whose band rises this steeply there, dB. */
const STRUCK_WITH_DB = 6;
/** A band hit this close to an earlier hit is the same hit. */
const SAME_HIT_SEC = 0.04;
const FFT_SIZE = 2048;

const HANN = Float64Array.from(
  { length: FFT_SIZE },
  (_, k) => 0.5 - 0.5 * Math.cos((2 * Math.PI * k) / (FFT_SIZE - 1)),
);

const BAND_RANGES_HZ: Record<keyof HitBands, [number, number]> = {
  sub: [30, 110],
  body: [120, 550],
  crack: [900, 5000],
  air: [6000, 16000],
  airLo: [3500, 16000],
};

/** Finds and classifies the hits of a buffer; `sensitivity` 0..1 lowers the pick threshold. */
export function detectHits(buffer: AudioData, sensitivity = 0.65): DetectionResult {
  const rateHz = buffer.sampleRate;
  const x = mixToMono(buffer);
  const n = x.length;
  const frames = frameCount(n);

  const wide = wideEnvelopes(x, rateHz, frames);
  const lowEnv = smooth5(wide.low);
  const midEnv = smooth5(wide.mid);
  const highEnv = wide.high;

  const flux = new Float32Array(frames);
  flux[0] = lowEnv[0] + midEnv[0] + 1.5 * highEnv[0];
  for (let f = 1; f < frames; f++) {
    flux[f] =
      Math.max(0, lowEnv[f] - lowEnv[f - 1]) +
      Math.max(0, midEnv[f] - midEnv[f - 1]) +
      1.5 * Math.max(0, highEnv[f] - highEnv[f - 1]);
  }
  let fluxMax = 0;
  for (let f = 0; f < frames; f++) fluxMax = Math.max(fluxMax, flux[f]);
  if (fluxMax > 0) for (let f = 0; f < frames; f++) flux[f] /= fluxMax;

  const picking = pickingConstants(sensitivity, rateHz);
  const { threshold, window, gap } = picking;
  const measure = (f: number, origin: HitOrigin) => measureHit(x, f * HOP, rateHz, origin);

  const found: MeasuredHit[] = pickWideFrames(flux, [lowEnv, midEnv, highEnv], picking).map((f) =>
    measure(f, "wide"),
  );

  const frameOf = (h: MeasuredHit) => Math.round((h.time * rateHz) / HOP);
  // A rise of the kick band within 100 ms of a kick-like hit (sub at least half its body) that
  // already had a fair part of that low end may be the kick's own body swelling, not a new kick.
  const kickSwells = (e: Float64Array, f: number, timeSec: number) =>
    found.some((h) => {
      const d = timeSec - h.time;
      if (d <= 0 || d > KICK_SWELL_SEC || h.bands.sub < 0.5 * h.bands.body) return false;
      return (
        e[Math.min(frames - 1, frameOf(h) + 2)] >= KICK_SWELL_SHARE * e[Math.min(frames - 1, f + 2)]
      );
    });

  const bandPass = (e: Float64Array, origin: "kick" | "hat") => {
    const rise = new Float64Array(frames);
    let riseMax = 0;
    for (let f = 1; f < frames; f++) {
      rise[f] = Math.max(0, e[f] - e[f - 1]);
      riseMax = Math.max(riseMax, rise[f]);
    }
    if (riseMax <= 0) return 0;
    for (let f = 0; f < frames; f++) rise[f] /= riseMax;
    let added = 0;
    let last = -gap;
    for (let f = 1; f <= frames - 2; f++) {
      if (rise[f] < rise[f - 1] || rise[f] < rise[f + 1]) continue;
      if (rise[f] < 0.55 * threshold + 1.3 * localMean(rise, f, window) || f - last < gap) continue;
      const timeSec = (f * HOP) / rateHz;
      const factor =
        origin === "kick" && kickSwells(e, f, timeSec) ? KICK_RISE_FACTOR : RISE_FACTOR;
      if (!risesAfter(e, f, frames, true, factor)) continue;
      last = f;
      if (found.some((h) => Math.abs(h.time - timeSec) < SAME_HIT_SEC)) continue;
      found.push(measure(f, origin));
      added++;
    }
    return added;
  };

  // Smoothed over about 27 ms at any rate, so a kick's low cycles never read as new rises.
  const kickHalf = Math.max(2, Math.round((2 * rateHz) / 48000));
  const kickEnv = smoothCentred(bandEnvelope(x, lowPass(120, rateHz), frames).rms, kickHalf);
  bandPass(kickEnv, "kick");
  const hat6k = bandEnvelope(x, highPass(6000, rateHz), frames);
  let hatEnv = hat6k.rms;
  const hatHits = bandPass(hat6k.rms, "hat");
  // Dark hats: little above 6 kHz but plenty above 3.5 kHz, and the 6 kHz pass found too few.
  let dark = false;
  if (hatHits < 2) {
    const hat3k5 = bandEnvelope(x, highPass(3500, rateHz), frames);
    if (hat6k.decimatedRms < 0.55 * hat3k5.decimatedRms && bandPass(hat3k5.rms, "hat") > 0) {
      dark = true;
      hatEnv = hat3k5.rms;
    }
  }

  // A band pass's hit sounds its own voice; a hat struck with a kick (or a kick with a hat) shows
  // as a steep rise of its band at the same frame (a decay from an earlier hit only falls there).
  // Method: co-onset test, the log-envelope rise of the other band at the hit's frame. (The mid
  // band is left out: a kick's beater rises there as steeply.)
  for (const h of found) {
    if (h.origin !== "kick" && h.origin !== "hat") continue;
    const f = frameOf(h);
    h.alsoStruck = [];
    if (h.origin === "hat" && steepRise(kickEnv, f, STRUCK_WITH_DB)) h.alsoStruck.push("low");
    if (h.origin === "kick" && steepRise(hatEnv, f, STRUCK_WITH_DB)) h.alsoStruck.push("high");
  }

  // A soft stroke clear of every known hit whose hat band rose as steeply may be a quiet hat.
  const clear = (f: number) =>
    !found.some((h) => Math.abs(h.time - (f * HOP) / rateHz) < SAME_HIT_SEC);
  const knownFrames = found.map(frameOf);
  const sameHit = Math.round((SAME_HIT_SEC * rateHz) / HOP);
  for (const f of softStrokeFrames(wide.mid, knownFrames, gap, rateHz)) {
    const hatRises = clear(f) && steepRise(hatEnv, f, HAT_SOFT.riseDb);
    // A grace note is measured up to the stroke it leads into, so that stroke's spectrum is not
    // read as the grace's own (a hat struck a few ms before a snare would read as a snare).
    // Method: a time-limited analysis window ending at the next onset (zero-padded Hann).
    let next = -1;
    for (const [i, k] of knownFrames.entries()) {
      if (k > f && k - f < sameHit && (next < 0 || k < knownFrames[next])) next = i;
    }
    const end = next >= 0 ? knownFrames[next] * HOP : undefined;
    const hit = measureHit(x, f * HOP, rateHz, "snare", end);
    found.push({ ...hit, hatRises, leadsInto: next >= 0 ? found[next] : undefined });
  }
  // Ghost notes under a hat's or a kick's decay: their body rises well clear of it in the snare
  // body's own band where the mid band barely moves.
  const bodyEnv = bandEnvelope(x, bandPassSection(BODY_HZ, rateHz, BODY_Q), frames).rms;
  for (const f of softStrokeFrames(bodyEnv, found.map(frameOf), gap, rateHz, BODY_SOFT))
    found.push({ ...measure(f, "snare"), bodyOnly: true });
  for (const f of softStrokeFrames(hatEnv, found.map(frameOf), gap, rateHz, HAT_SOFT))
    found.push({ ...measure(f, "hat"), quiet: true });
  for (const f of chokeFrames(hatEnv, found.map(frameOf), rateHz))
    found.push({ ...measure(f, "hat"), quiet: true });
  if (dark) for (const hit of found) hit.bands.air = hit.bands.airLo;

  found.sort((a, b) => a.time - b.time);
  return { onsets: classifyHits(found), flux, fluxHopSec: HOP / rateHz };
}

/** Peak-picking constants for a sensitivity 0..1 at a sample rate. */
export interface PickingConstants {
  /** Base threshold on the normalised curve: 0.28 − 0.24 × sensitivity. */
  threshold: number;
  /** Half-width of the local-mean window, frames (0.18 s). */
  window: number;
  /** Least gap between accepted frames, frames (0.045 s). */
  gap: number;
  rateHz: number;
}

export function pickingConstants(sensitivity: number, rateHz: number): PickingConstants {
  return {
    threshold: 0.28 - 0.24 * Math.min(1, Math.max(0, sensitivity)),
    window: Math.max(1, Math.round((0.18 * rateHz) / HOP)),
    gap: Math.max(1, Math.round((0.045 * rateHz) / HOP)),
    rateHz,
  };
}

/**
 * Frames of wide-band onsets: local peaks of `flux` above the adaptive threshold, at least the
 * least gap apart, not masked by the decaying strength of the previous onset, and followed by a
 * rise of one of the envelopes (low, mid, high).
 */
export function pickWideFrames(
  flux: ArrayLike<number>,
  envs: readonly Float64Array[],
  { threshold, window, gap, rateHz }: PickingConstants,
): number[] {
  const frames = flux.length;
  const accepted: number[] = [];
  let lastFrame = -gap;
  let lastStrength = 0;
  for (let f = 0; f <= frames - 2; f++) {
    if ((f > 0 && flux[f] < flux[f - 1]) || flux[f] < flux[f + 1]) continue;
    if (flux[f] < threshold + 1.3 * localMean(flux, f, window) || f - lastFrame < gap) continue;
    const dSec = ((f - lastFrame) * HOP) / rateHz;
    if (dSec < MASK_SEC && flux[f] < lastStrength * Math.exp(-dSec / MASK_DECAY_SEC)) continue;
    if (!envs.some((env) => risesAfter(env, f, frames, false))) continue;
    lastFrame = f;
    lastStrength = flux[f];
    accepted.push(f);
  }
  return accepted;
}

/**
 * A soft-stroke pass: how far below the loudest frame of its envelope a stroke may be, the rise
 * it needs over three frames, and whether a stroke just before a louder one may be its grace note.
 */
export interface SoftStrokeLevels {
  floorDb: number;
  riseDb: number;
  graces: boolean;
  /**
   * When set, a stroke must also rise above every frame of this many seconds before it: a ring
   * that beats only comes back to where it was.
   */
  aboveSec?: number;
}
/** Ghost notes, grace notes and roll strokes on the mid envelope. */
const SNARE_SOFT: SoftStrokeLevels = { floorDb: -36, riseDb: 7, graces: true };
/**
 * Quiet closed hats and shakers on the hat band: strokes down to 36 dB under the bar's loudest
 * high-band frame. A ringing cymbal or open hat only decays, so it never rises 5 dB in three frames.
 */
const HAT_SOFT: SoftStrokeLevels = { floorDb: -36, riseDb: 5, graces: false };
/**
 * Ghost notes on the snare body's band (a band-pass at `BODY_HZ`, about 120–550 Hz): strokes
 * down to 36 dB under the bar's loudest body frame rising 9 dB in three frames. Graces are left
 * to the mid pass. Method: the soft-stroke pass's log-envelope rise test on a fourth-order
 * band-pass (a per-band onset detector), with a stroke required to rise above the last 60 ms
 * (a beating ring only returns to where it was).
 */
const BODY_SOFT: SoftStrokeLevels = { floorDb: -36, riseDb: 9, graces: false, aboveSec: 0.06 };
const BODY_HZ = 257;
const BODY_Q = 0.6;
/** A soft stroke this close to a louder later hit is a grace note before it. */
const GRACE_MIN_SEC = 0.009;
const GRACE_LEVEL = 0.5;

/**
 * Frames of soft strokes (ghost notes, grace notes, quiet roll strokes on the mid envelope; quiet
 * hats and shakers on the hat band) that the other passes mask or leave under their thresholds
 * (method: relative-difference onset function on a log envelope, after Klapuri, "Sound onset
 * detection by applying psychoacoustic knowledge", ICASSP 1999): steep rises of the envelope in
 * decibels, so a stroke 25 dB below the accents counts as much as an accent after silence. A
 * stroke within `SAME_HIT_SEC` of a known hit is that hit, unless graces are looked for and the
 * earlier of the two is under half the later's level and at least `GRACE_MIN_SEC` before it (a
 * flam's grace note) that, being the earlier, rises `riseDb` by frames whose windows end before
 * the later stroke's.
 */
export function softStrokeFrames(
  e: Float64Array,
  knownFrames: readonly number[],
  gap: number,
  rateHz: number,
  { floorDb, riseDb, graces, aboveSec }: SoftStrokeLevels = SNARE_SOFT,
): number[] {
  const frames = e.length;
  let peak = 0;
  for (let f = 0; f < frames; f++) peak = Math.max(peak, e[f]);
  if (peak <= 0) return [];
  const floor = peak * 10 ** (floorDb / 20);
  const db = (f: number) =>
    20 * Math.log10(Math.max(e[Math.min(frames - 1, Math.max(0, f))], floor / 4));
  const level = (f: number) =>
    Math.max(e[f], e[Math.min(frames - 1, f + 1)], e[Math.min(frames - 1, f + 2)]);
  const sameHit = Math.round((SAME_HIT_SEC * rateHz) / HOP);
  const graceMin = graces ? Math.max(1, Math.round((GRACE_MIN_SEC * rateHz) / HOP)) : sameHit;
  const accepted: number[] = [];
  let last = -gap;
  for (let f = 1; f < frames - 2; f++) {
    const step = db(f) - db(f - 1);
    if (step < db(f - 1) - db(f - 2) || step < db(f + 1) - db(f)) continue;
    if (db(f + 1) - db(f - 2) < riseDb || level(f) < floor || f - last < gap) continue;
    if (aboveSec !== undefined) {
      let before = 0;
      for (let g = Math.max(0, f - 1 - Math.round((aboveSec * rateHz) / HOP)); g < f; g++)
        before = Math.max(before, e[g]);
      if (level(f) <= before) continue;
    }
    const clash = knownFrames.some((k) => {
      const d = Math.abs(k - f);
      if (d >= sameHit) return false;
      if (d < graceMin) return true;
      const [early, late] = k < f ? [k, f] : [f, k];
      // The grace's own level: its frames before the later stroke starts.
      let graceLevel = 0;
      for (let g = early; g < late; g++) graceLevel = Math.max(graceLevel, e[g]);
      if (graceLevel > GRACE_LEVEL * level(late)) return true;
      // A grace before the later stroke rises by itself, in frames that end before it begins (a
      // frame's window reaches 2 frames on, so the later stroke's leading edge rises there too).
      // Method: the rise test restricted to frames whose windows exclude the later onset.
      return early === f && (late - 2 < f || db(late - 2) - db(f - 2) < riseDb);
    });
    if (clash) continue;
    last = f;
    accepted.push(f);
  }
  return accepted;
}

/** A ring holds while each frame is within these decibels of the last (cymbals decay slowly). */
const RING_STEP_DB: [number, number] = [-2, 1.5];
/** The ring's length before a choke, its least level under the bar's peak, and the choke's fall. */
const CHOKE_RING_SEC = 0.02;
const CHOKE_RING_DB = -21;
const CHOKE_FALL_SEC = 0.017;
const CHOKE_FALL_DB = 12;
/** The fall has begun at the first frame this far under the ring. */
const CHOKE_BEGUN_DB = 3;
/** A choke this soon after a known hit is that hit's own transient dying away. */
const CHOKE_AFTER_HIT_SEC = 0.06;
/** What sounds after a choke (the closing hat) stays above this level under the bar's peak. */
const CHOKE_AFTER_DB = -36;

/**
 * Frames where a ringing open hat is choked, which marks a hat stroke that closes it (a closed or
 * pedal hat struck into the ring lies under it, and no onset curve rises there). Method: a
 * plateau-then-cliff test on the hat band's log envelope: the band held level (each frame within
 * `RING_STEP_DB` of the last) for `CHOKE_RING_SEC`, then falls at least `CHOKE_FALL_DB` within
 * `CHOKE_FALL_SEC` to a level still above `CHOKE_AFTER_DB` (a gate or a sample's end falls to
 * silence); the stroke is the first frame `CHOKE_BEGUN_DB` under the ring. Falls within
 * `CHOKE_AFTER_HIT_SEC` after a known hit, or within `SAME_HIT_SEC` before one, are that hit's own.
 */
export function chokeFrames(
  e: Float64Array,
  knownFrames: readonly number[],
  rateHz: number,
): number[] {
  const frames = e.length;
  let peak = 0;
  for (let f = 0; f < frames; f++) peak = Math.max(peak, e[f]);
  if (peak <= 0) return [];
  const toFrames = (sec: number) => Math.max(3, Math.round((sec * rateHz) / HOP));
  const ring = toFrames(CHOKE_RING_SEC);
  const fall = toFrames(CHOKE_FALL_SEC);
  const afterHit = toFrames(CHOKE_AFTER_HIT_SEC);
  const sameHit = Math.round((SAME_HIT_SEC * rateHz) / HOP);
  const db = (f: number) => 20 * Math.log10(Math.max(e[f], peak * 1e-5) / peak);
  const accepted: number[] = [];
  for (let s = ring; s + fall + 2 < frames; s++) {
    const top = db(s);
    if (top < CHOKE_RING_DB || db(s + fall) > top - CHOKE_FALL_DB || db(s + 1) > top) continue;
    let holds = true;
    for (let g = s - ring + 1; g <= s && holds; g++) {
      const step = db(g) - db(g - 1);
      holds = step >= RING_STEP_DB[0] && step <= RING_STEP_DB[1];
    }
    if (!holds) continue;
    let sounds = true;
    for (let g = s + fall; g <= s + fall + 2; g++) sounds &&= db(g) >= CHOKE_AFTER_DB;
    if (!sounds) continue;
    let f = s + 1;
    while (f < s + fall && db(f) > top - CHOKE_BEGUN_DB) f++;
    if (knownFrames.some((k) => (f >= k && f - k < afterHit) || (k > f && k - f < sameHit)))
      continue;
    accepted.push(f);
    s += fall;
  }
  return accepted;
}

/** Whether `e` rises at least `riseDb` from the frame before `f` to the frame after it. */
function steepRise(e: Float64Array, f: number, riseDb: number): boolean {
  const before = e[Math.max(0, f - 1)];
  const after = Math.max(e[Math.min(e.length - 1, f + 1)], e[Math.min(e.length - 1, f + 2)]);
  return after > 0 && (before <= 0 || 20 * Math.log10(after / before) >= riseDb);
}

/** The bar's hits at sensitivity 0.5, with the tempo it was analysed for and its length. */
export function analyseBar(bar: AudioData, bpm: number): BarAnalysis {
  markFirst("analysis-start");
  const onsets = detectHits(bar, 0.5).onsets;
  markFirst("analysis-end");
  return { onsets, bpm, duration: bar.duration };
}

/**
 * The rise test: over k = 1..5 (f + k inside the curve, and for band passes f − k ≥ 0 as well),
 * Σ env[f + k] > `factor` × Σ env[f − k] (1.26, or 2.5 for a swelling kick). The wide test needs
 * some k counted and the rise; a band test fails only when some k counted without the rise.
 */
function risesAfter(
  env: Float64Array,
  f: number,
  frames: number,
  bandTest: boolean,
  factor = RISE_FACTOR,
): boolean {
  let before = 0;
  let after = 0;
  let counted = 0;
  for (let k = 1; k <= RISE_FRAMES && f + k < frames; k++) {
    if (bandTest && f - k < 0) continue;
    before += f - k >= 0 ? env[f - k] : 0;
    after += env[f + k];
    counted++;
  }
  const rises = after > factor * before;
  return bandTest ? counted === 0 || rises : counted > 0 && rises;
}

/** Frame RMS of the detector's three wide signals, from one pass over the mono mix `x`. */
function wideEnvelopes(x: Float32Array, rateHz: number, frames: number) {
  const n = x.length;
  // One-pole low-passes y[n] = y[n−1] + g × (x[n] − y[n−1]) at 150 Hz and 4 kHz.
  const gLow = 1 - Math.exp((-2 * Math.PI * 150) / rateHz);
  const gLowMid = 1 - Math.exp((-2 * Math.PI * 4000) / rateHz);
  const low = new FrameRmsAccumulator(n, frames);
  const mid = new FrameRmsAccumulator(n, frames);
  const high = new FrameRmsAccumulator(n, frames);
  let lowSig = 0;
  let lowMid = 0;
  for (let from = 0; from < n; from += HOP) {
    const end = Math.min(n, from + HOP);
    // Squares summed from 0 (the frame starting here) and onto the open frame's sum.
    let lowHead = 0;
    let midHead = 0;
    let highHead = 0;
    let lowTail = low.carry;
    let midTail = mid.carry;
    let highTail = high.carry;
    for (let i = from; i < end; i++) {
      const v = x[i];
      lowSig = lowSig + gLow * (v - lowSig);
      lowMid = lowMid + gLowMid * (v - lowMid);
      const midSig = lowMid - lowSig;
      const highSig = v - lowMid;
      const lowSquare = lowSig * lowSig;
      const midSquare = midSig * midSig;
      const highSquare = highSig * highSig;
      lowHead += lowSquare;
      lowTail += lowSquare;
      midHead += midSquare;
      midTail += midSquare;
      highHead += highSquare;
      highTail += highSquare;
    }
    lowSig = flushTiny(lowSig);
    lowMid = flushTiny(lowMid);
    low.endBlock(lowHead, lowTail);
    mid.endBlock(midHead, midTail);
    high.endBlock(highHead, highTail);
  }
  return { low: low.finish(), mid: mid.finish(), high: high.finish() };
}

/**
 * Frame RMS of `x` through two cascaded sections `c`, and the RMS over every fourth sample of
 * the filtered signal (starting at the first), which the dark-hat test compares.
 */
function bandEnvelope(x: Float32Array, c: BiquadCoefficients, frames: number) {
  const n = x.length;
  const filter = new BiquadPair(c);
  const rms = new FrameRmsAccumulator(n, frames);
  const block = new Float64Array(HOP);
  let decimatedSum = 0;
  for (let from = 0; from < n; from += HOP) {
    const count = Math.min(HOP, n - from);
    filter.process(x, from, block, count);
    rms.add(block, count);
    // Blocks start at multiples of 256, so every fourth sample of the block is one of the signal.
    for (let i = 0; i < count; i += 4) decimatedSum += block[i] * block[i];
  }
  const decimatedCount = Math.ceil(n / 4);
  return {
    rms: rms.finish(),
    decimatedRms: decimatedCount > 0 ? Math.sqrt(decimatedSum / decimatedCount) : 0,
  };
}

/** The shortest window a grace note is measured over, samples. */
const GRACE_WINDOW_MIN = 256;

/**
 * Peak level over 35 ms and the five band magnitudes of a hit at sample `p`. With `end`, a
 * grace note's: both taken only before sample `end` (the stroke it leads into), the spectrum
 * over a Hann window of that length (at least `GRACE_WINDOW_MIN`), zero-padded.
 */
function measureHit(
  x: Float32Array,
  p: number,
  rateHz: number,
  origin: HitOrigin,
  end?: number,
): MeasuredHit {
  const n = x.length;
  const ampEnd = Math.min(n, p + Math.round(0.035 * rateHz), end ?? n);
  let amp = 0;
  for (let i = p; i < ampEnd; i++) amp = Math.max(amp, Math.abs(x[i]));

  let q = p + Math.round(0.002 * rateHz);
  const frame = new Float64Array(FFT_SIZE);
  const length =
    end === undefined ? FFT_SIZE : Math.min(FFT_SIZE, Math.max(GRACE_WINDOW_MIN, end - q));
  if (q + length > n) q = Math.max(0, n - length);
  if (length === FFT_SIZE) {
    for (let k = 0; k < FFT_SIZE && q + k < n; k++) frame[k] = x[q + k] * HANN[k];
  } else {
    for (let k = 0; k < length && q + k < n; k++)
      frame[k] = x[q + k] * (0.5 - 0.5 * Math.cos((2 * Math.PI * k) / (length - 1)));
  }
  const power = powerSpectrum(frame);
  const binHz = rateHz / FFT_SIZE;
  const band = ([loHz, hiHz]: [number, number]) => {
    let sum = 0;
    const last = Math.min(FFT_SIZE / 2 - 1, Math.round(hiHz / binHz));
    for (let k = Math.max(1, Math.round(loHz / binHz)); k <= last; k++) sum += power[k];
    return Math.sqrt(sum);
  };
  const bands: HitBands = {
    sub: band(BAND_RANGES_HZ.sub),
    body: band(BAND_RANGES_HZ.body),
    crack: band(BAND_RANGES_HZ.crack),
    air: band(BAND_RANGES_HZ.air),
    airLo: band(BAND_RANGES_HZ.airLo),
  };
  return { time: p / rateHz, amp, bands, origin, profile: profileOf(power, binHz) };
}
