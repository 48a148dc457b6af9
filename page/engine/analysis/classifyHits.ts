/**
 * Sorting detected hits into voices. Each band level is compared with the loop's own reference
 * for that band (its 95th percentile over all hits), so classification adapts to the kit and the
 * mix rather than to absolute levels.
 */
import type { Hit, HitBands, HitOrigin, HitScores, VoiceBand } from "../core/hit.ts";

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
} as const;

/** A hit as measured, before classification. */
export interface MeasuredHit {
  time: number;
  amp: number;
  bands: HitBands;
  origin: HitOrigin;
}

/** MIDI velocity from a 0..1 level: clamp(round(127 × x^0.6), 1, 127). */
export function velocityCurve(x: number): number {
  return Math.min(127, Math.max(1, Math.round(127 * Math.pow(Math.max(0, x), 0.6))));
}

function percentile(values: number[], share: number): number {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(share * (sorted.length - 1))];
}

/**
 * Classifies measured hits (sorted by time) and keeps every "wide" hit and every band hit that
 * sounds in its band's voice. `velocity` is relative to the loudest kept hit.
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

  const kept: Hit[] = [];
  for (const m of measured) {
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
    if (m.origin !== "wide") {
      band = m.origin === "kick" ? "low" : "high";
      voices = list.includes(band) ? [band] : [];
      if (voices.length === 0) continue;
    }

    const vels: Hit["vels"] = {};
    for (const voice of voices) {
      const level = voice === "low" ? r.sub : voice === "mid" ? Math.max(r.body, r.crack) : r.air;
      vels[voice] = velocityCurve(level);
    }
    kept.push({ ...m, scores, band, voices, vels, velocity: 0 });
  }

  const loudest = kept.reduce((max, h) => Math.max(max, h.amp), 0);
  const divisor = loudest === 0 ? 1 : loudest;
  for (const hit of kept) hit.velocity = velocityCurve(hit.amp / divisor);
  return kept;
}
