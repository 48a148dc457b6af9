/**
 * Sorting detected hits into voices. Each band level is compared with the loop's own reference
 * for that band (its 95th percentile over all hits), so classification adapts to the kit and the
 * mix rather than to absolute levels; these band scores are kept on every hit. When the loop has
 * enough hits, the voices come from the kit model (`kitModel.ts`) instead: a bright snare's wires
 * or a kick's beater click then no longer read as a hat or a snare.
 */
import {
  VOICE_BANDS,
  type Hit,
  type HitBands,
  type HitOrigin,
  type HitScores,
  type VoiceBand,
} from "../core/hit.ts";
import { soundLevels } from "./kitModel.ts";

/** The detector's tuning, kept in one table. */
export const DETECTION_SETTINGS = {
  /** A kick score above this raises the snare threshold. */
  KICK_STRONG: 0.85,
  /** Snare threshold on a strong kick. */
  SNARE_THR_ON_KICK: 0.75,
  /** A voice is sounded when its score is above this. */
  VOICE_THR: { kick: 0.35, snare: 0.4, hat: 0.3 },
  /** A band whose loop reference is below this share of the loudest band's reference is absent. */
  BAND_FLOOR: 0.012,
  /** Least share of `air` in a hit's total for a hat score, for hits not found by a hat detector. */
  HAT_MIN_SHARE: 0.04,
  /**
   * With the kit model: a sound is struck when its level is above this share of its loop
   * reference (the 95th percentile of its levels over the loop's hits).
   */
  MODEL_THR: [0.5, 0.3, 0.2],
  /** The snare's share on a kick whose level is above `KICK_STRONG` of its reference. */
  MODEL_SNARE_THR_ON_KICK: 0.6,
  /** Fewer hits than this are too few to learn a kit from: the band scores decide alone. */
  MODEL_MIN_HITS: 6,
} as const;

/** A hit as measured, before classification. */
export interface MeasuredHit {
  time: number;
  amp: number;
  bands: HitBands;
  origin: HitOrigin;
  /** Spectral profile for the kit model (`kitModel.ts`), when measured from audio. */
  profile?: Float64Array;
}

/** MIDI velocity from a 0..1 level: clamp(round(127 × x^0.6), 1, 127). */
export function velocityCurve(x: number): number {
  return Math.min(127, Math.max(1, Math.round(127 * Math.pow(Math.max(0, x), 0.6))));
}

/** The kit model's levels of kick, snare and hat for every hit, absolute and relative to the loop. */
interface KitModelLevels {
  absolute: Float64Array[];
  relative: number[][];
}

/** Levels from the kit model, or null when some hit has no profile or there are too few hits. */
function kitModelLevels(measured: readonly MeasuredHit[]): KitModelLevels | null {
  if (measured.length < DETECTION_SETTINGS.MODEL_MIN_HITS) return null;
  const profiles: Float64Array[] = [];
  for (const m of measured) {
    if (!m.profile) return null;
    profiles.push(m.profile);
  }
  const absolute = soundLevels(profiles);
  const refs = [0, 1, 2].map((s) =>
    percentile(
      absolute.map((l) => l[s]),
      0.95,
    ),
  );
  const relative = absolute.map((l) => refs.map((ref, s) => (ref > 0 ? l[s] / ref : 0)));
  return { absolute, relative };
}

/**
 * Voices from a hit's kit-model levels relative to the loop (kick, snare, hat): each sound above
 * its threshold, the snare's raised on a strong kick. The primary voice is the one furthest over
 * its threshold (ties to the lower voice) and stands alone when none is over.
 */
function modelVoices(relative: readonly number[]): { primary: VoiceBand; voices: VoiceBand[] } {
  const S = DETECTION_SETTINGS;
  const thresholds: number[] = [...S.MODEL_THR];
  if (relative[0] > S.KICK_STRONG) thresholds[1] = S.MODEL_SNARE_THR_ON_KICK;
  let best = 0;
  for (let s = 1; s < 3; s++) {
    if (relative[s] / thresholds[s] > relative[best] / thresholds[best]) best = s;
  }
  const voices = VOICE_BANDS.filter((_, s) => relative[s] > thresholds[s]);
  const primary = VOICE_BANDS[best];
  return { primary, voices: voices.length > 0 ? voices : [primary] };
}

function percentile(values: number[], share: number): number {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(share * (sorted.length - 1))];
}

/**
 * Classifies measured hits (sorted by time). Without the kit model, every "wide" hit is kept and
 * every band hit that sounds in its band's voice; with it, every wide and band hit takes the
 * model's voices. A soft stroke is kept only when the snare explains it best. `velocity` is
 * relative to the loudest kept hit.
 */
export function classifyHits(measured: readonly MeasuredHit[]): Hit[] {
  const S = DETECTION_SETTINGS;
  const reference = (band: "sub" | "body" | "crack" | "air") =>
    percentile(
      measured.map((h) => h.bands[band]),
      0.95,
    );
  const refs = {
    sub: reference("sub"),
    body: reference("body"),
    crack: reference("crack"),
    air: reference("air"),
  };
  const loudestRef = Math.max(refs.sub, refs.body, refs.crack, refs.air, 1e-9);

  const hatAirs = measured.filter((h) => h.origin === "hat").map((h) => h.bands.air);
  const manyHats = hatAirs.length >= 2;
  const hatMedian = manyHats ? percentile(hatAirs, 0.5) : 0;
  if (manyHats && hatMedian > 0) refs.air = Math.min(refs.air, 1.4 * hatMedian);

  const ratio = (v: number, ref: number, floorApplies = true) => {
    if (floorApplies && ref < S.BAND_FLOOR * loudestRef) return 0;
    if (ref === 0) return 0;
    return Math.min(1, v / ref);
  };

  const model = kitModelLevels(measured);
  const kept: Hit[] = [];
  for (const [index, m] of measured.entries()) {
    const { sub, body, crack, air } = m.bands;
    const r = {
      sub: ratio(sub, refs.sub),
      body: ratio(body, refs.body),
      crack: ratio(crack, refs.crack),
      air: ratio(air, refs.air, !manyHats),
    };
    const total = sub + body + crack + air;
    const airShare = air / (total === 0 ? 1 : total);
    const noHat =
      airShare < S.HAT_MIN_SHARE && m.origin !== "hat" && !(manyHats && air >= 0.5 * hatMedian);
    const scores: HitScores = {
      kick: r.sub,
      snare: Math.max(Math.sqrt(r.body * r.crack), 0.6 * r.crack),
      hat: noHat ? 0 : r.air,
    };

    const primary: VoiceBand =
      scores.kick >= scores.snare && scores.kick >= scores.hat
        ? "low"
        : scores.snare >= scores.hat
          ? "mid"
          : "high";
    const snareThreshold = scores.kick > S.KICK_STRONG ? S.SNARE_THR_ON_KICK : S.VOICE_THR.snare;
    let list: VoiceBand[] = [];
    if (scores.kick > S.VOICE_THR.kick) list.push("low");
    if (scores.snare > snareThreshold) list.push("mid");
    if (scores.hat > S.VOICE_THR.hat) list.push("high");
    if (list.length === 0) list = [primary];

    let band = primary;
    let voices = list;
    if (model) {
      ({ primary: band, voices } = modelVoices(model.relative[index]));
    } else if (m.origin === "kick" || m.origin === "hat") {
      band = m.origin === "kick" ? "low" : "high";
      voices = list.includes(band) ? [band] : [];
      if (voices.length === 0) continue;
    }
    if (m.origin === "snare") {
      // The soft-stroke pass looks for snare strokes: keep those the snare explains best.
      const l = model?.absolute[index];
      if (l ? l[1] < l[0] || l[1] < l[2] : !list.includes("mid")) continue;
      band = "mid";
      voices = VOICE_BANDS.filter((v) => v === "mid" || voices.includes(v));
    }

    const vels: Hit["vels"] = {};
    for (const voice of voices) {
      const level = voice === "low" ? r.sub : voice === "mid" ? Math.max(r.body, r.crack) : r.air;
      vels[voice] = velocityCurve(level);
    }
    const { time, amp, bands, origin } = m;
    kept.push({ time, amp, bands, origin, scores, band, voices, vels, velocity: 0 });
  }

  const loudest = kept.reduce((max, h) => Math.max(max, h.amp), 0);
  const divisor = loudest === 0 ? 1 : loudest;
  for (const hit of kept) hit.velocity = velocityCurve(hit.amp / divisor);
  return kept;
}
