/**
 * Sorting detected hits into voices. Each band level is compared with the loop's own reference
 * for that band (its 95th percentile over all hits), so classification adapts to the kit and the
 * mix rather than to absolute levels. When the loop has enough hits, the kit model
 * (`kitModel.ts`) corrects the voices these scores give: a bright snare's wires or a kick's
 * beater click then no longer read as a hat or a snare.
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
   * Kit model levels, as shares of each sound's loop reference (the 95th percentile of its
   * levels over the loop's hits): a snare leading a hit above `MODEL_SNARE` sounds in "mid"; a
   * kick leading a hit with the snare under it takes "mid" away; a kick under `MODEL_KICK_FLOOR`
   * that does not lead takes "low" away; a hat under `MODEL_HAT_FLOOR` of a hit the snare leads,
   * and the band scores call "mid" as well, takes "high" away.
   */
  MODEL_SNARE: 0.3,
  MODEL_KICK_FLOOR: 0.2,
  MODEL_HAT_FLOOR: 0.1,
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
  /**
   * Found by the quiet high-band pass: left out of the loop's band references and hat median, and
   * kept as a hat.
   */
  quiet?: boolean;
  /** For soft snare strokes: the hat band rose steeply there as well. */
  hatRises?: boolean;
  /**
   * For soft snare strokes before a louder stroke (grace notes): that stroke. The grace was
   * measured only up to it.
   */
  leadsInto?: MeasuredHit;
  /**
   * Found by the body-band pass, clear of every louder stroke: what else its window holds is
   * their decay, and it sounds in "mid" alone.
   */
  bodyOnly?: boolean;
  /** For kick- and hat-band hits: other voices whose bands rose steeply there as well. */
  alsoStruck?: VoiceBand[];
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
 * The band scores' voices corrected by the kit model: the sound that leads the hit's levels
 * settles what the band scores confuse. A snare that leads sounds in "mid" and is the primary
 * voice (its wires no longer make it a hat slice); a kick that leads keeps no "mid" the snare
 * does not reach (its click is not a snare); a kick that neither leads nor reaches its floor
 * leaves "low" (a hat over a kick's ring). A hat is taken away only from a snare both agree on,
 * with hardly any hat level: on kits whose hats carry some body the model alone is not sure
 * enough of them. "Both agree" reads the band scores' own voices (`scored`), not `voices`: a
 * snare's wires can trip the hat pass, whose hits keep only "high" before the model speaks.
 */
function modelEdits(
  band: VoiceBand,
  voices: readonly VoiceBand[],
  scored: readonly VoiceBand[],
  model: KitModelLevels,
  index: number,
): { band: VoiceBand; voices: VoiceBand[] } {
  const S = DETECTION_SETTINGS;
  const [kick, snare, hat] = model.absolute[index];
  const relative = model.relative[index];
  const kickLeads = kick >= snare && kick >= hat;
  const snareLeads = !kickLeads && snare >= hat;
  const kept = new Set(voices);
  if (!kickLeads && relative[0] < S.MODEL_KICK_FLOOR) kept.delete("low");
  if (kickLeads && relative[1] < S.MODEL_SNARE) kept.delete("mid");
  if (snareLeads && relative[1] > S.MODEL_SNARE) kept.add("mid");
  if (snareLeads && relative[2] < S.MODEL_HAT_FLOOR && scored.includes("mid")) kept.delete("high");
  const edited = VOICE_BANDS.filter((v) => kept.has(v));
  const leading: VoiceBand = kickLeads ? "low" : snareLeads ? "mid" : "high";
  if (edited.includes(leading) || edited.length === 0) return { band: leading, voices: edited };
  return { band: edited.includes(band) ? band : edited[0], voices: edited };
}

/**
 * A bar's snare sounding without the kick, measured over a full window: the level reference of
 * the rules below (a grace note is measured over a few ms only).
 */
function snareWithoutKick(h: Hit, graces: ReadonlySet<Hit>): boolean {
  return h.voices.includes("mid") && !h.voices.includes("low") && !graces.has(h);
}

/**
 * A kick whose body is as loud as its sub reads as a snare as well by its band scores, though its
 * crack is a fraction of a snare's. Where the bar has snare hits without a kick, a hit sounding
 * the kick keeps "mid" only with a crack of at least `KICK_MID_CRACK` of theirs (their 75th
 * percentile): a snare struck with the kick.
 */
function dropKickCrack(kept: Hit[], graces: ReadonlySet<Hit>): void {
  const snareCracks = kept.filter((h) => snareWithoutKick(h, graces)).map((h) => h.bands.crack);
  if (snareCracks.length === 0) return;
  const least = KICK_MID_CRACK * percentile(snareCracks, 0.75);
  for (const h of kept) {
    if (!h.voices.includes("low") || !h.voices.includes("mid") || h.bands.crack >= least) continue;
    h.voices = h.voices.filter((v) => v !== "mid");
    if (h.band === "mid") h.band = "low";
    delete h.vels.mid;
  }
}
const KICK_MID_CRACK = 0.4;

/**
 * A soft snare struck with a hat reads as the hat alone: its wires and the hat fill the air band
 * and its body stays under the snare threshold. Among a bar's hat-only hits, one whose body-to-air
 * ratio is `MASKED_SNARE_RATIO` times the least of them (a hat adds little body), and whose body
 * reaches `MASKED_SNARE_BODY` of the softest snare of the bar (a snare sounding without the kick),
 * sounds in "mid" as well. Method: a band-ratio outlier test against the bar's own hats, with the
 * bar's own softest snare as the level floor (masked-stroke reading from the spectral residual).
 */
function addMaskedSnares(
  kept: Hit[],
  quiet: ReadonlySet<Hit>,
  graces: ReadonlySet<Hit>,
  midLevel: (h: Hit) => number,
): void {
  const hatOnly = kept.filter((h) => h.voices.length === 1 && h.voices[0] === "high");
  const snareBodies = kept.filter((h) => snareWithoutKick(h, graces)).map((h) => h.bands.body);
  if (hatOnly.length < 2 || snareBodies.length === 0) return;
  const bodyPerAir = (h: Hit) => h.bands.body / Math.max(h.bands.air, 1e-12);
  const leastHat = Math.min(...hatOnly.map(bodyPerAir));
  const leastSnare = Math.min(...snareBodies);
  for (const h of hatOnly) {
    // A stroke of the quiet hat pass is clear of every louder hit, and its air is low anyway.
    if (quiet.has(h) || bodyPerAir(h) <= MASKED_SNARE_RATIO * leastHat) continue;
    if (h.bands.body <= MASKED_SNARE_BODY * leastSnare) continue;
    h.voices = ["mid", "high"];
    h.vels.mid = velocityCurve(midLevel(h));
  }
}
const MASKED_SNARE_RATIO = 4;

/**
 * A ghost note struck while a kick still rings is found by the soft-stroke pass, but the ring
 * fills its window and the kit model hears the kick first. A soft stroke whose snare level (kit
 * model) reaches `RING_SNARE_SHARE` of its kick level and `RING_SNARE_LEVEL` of the loop's snare
 * reference (28 dB under the accents; a ring's own snare share stays far under that) is a snare
 * stroke under the ring. Method: activation ratio of the kit model's snare and kick sounds (NMF),
 * with a level floor relative to the loop's own snares.
 */
function ghostUnderRing(levels: Float64Array, relative: readonly number[]): boolean {
  return levels[1] >= RING_SNARE_SHARE * levels[0] && relative[1] >= RING_SNARE_LEVEL;
}
const RING_SNARE_SHARE = 0.5;
const RING_SNARE_LEVEL = 0.04;

/**
 * A tom's pitched body sits above a kick's in the low end, though both fill the kick band. A hit
 * sounding "low" without "mid" whose low-band centroid (power-weighted over the profile's four
 * bands 30–350 Hz) lies `TOM_CENTROID` times above the least of the bar's such hits (its kicks)
 * is a tom: it sounds in "mid" instead. Method: spectral centroid of the low band, relative to the
 * bar's own kicks.
 */
function kicksToToms(kept: Hit[], lowCentroids: Map<Hit, number>, midLevel: (h: Hit) => number) {
  const kicks = kept.filter((h) => h.voices.includes("low") && !h.voices.includes("mid"));
  const centroids = kicks.map((h) => lowCentroids.get(h)).filter((c) => c !== undefined);
  if (centroids.length < 2) return;
  const least = Math.min(...centroids);
  for (const h of kicks) {
    const c = lowCentroids.get(h);
    if (c === undefined || c <= TOM_CENTROID * least) continue;
    h.voices = h.voices.map((v) => (v === "low" ? "mid" : v));
    if (h.band === "low") h.band = "mid";
    delete h.vels.low;
    h.vels.mid = velocityCurve(midLevel(h));
  }
}
const TOM_CENTROID = 1.7;

/**
 * A snare's wires reach the hat band, and a snare stroke can then read as a hat as well. A hit
 * sounding "mid" and "high" without the kick whose air is under `WIRE_AIR` of the median air of
 * the bar's hat-only hits loses "high": a hat struck with it would bring at least a hat's air.
 * Method: band-level comparison with the bar's own hats.
 */
function dropWireHats(kept: Hit[]): void {
  const hatAirs = kept
    .filter((h) => h.voices.length === 1 && h.voices[0] === "high")
    .map((h) => h.bands.air);
  if (hatAirs.length < 2) return;
  const least = WIRE_AIR * percentile(hatAirs, 0.5);
  for (const h of kept) {
    if (!h.voices.includes("mid") || !h.voices.includes("high") || h.voices.includes("low"))
      continue;
    if (h.bands.air >= least) continue;
    h.voices = h.voices.filter((v) => v !== "high");
    if (h.band === "high") h.band = "mid";
    delete h.vels.high;
  }
}
const WIRE_AIR = 1 / 3;
/** Centres of the profile's four lowest bands, Hz. */
const LOW_PROFILE_CENTRES_HZ = [46, 92, 155, 265];

function lowCentroid(profile: Float64Array): number | undefined {
  let num = 0;
  let den = 0;
  for (const [b, centre] of LOW_PROFILE_CENTRES_HZ.entries()) {
    num += profile[b] * profile[b] * centre;
    den += profile[b] * profile[b];
  }
  return den > 0 ? num / den : undefined;
}
const MASKED_SNARE_BODY = 0.5;

function percentile(values: number[], share: number): number {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(share * (sorted.length - 1))];
}

/**
 * Classifies measured hits (sorted by time) and keeps every "wide" hit, every band hit that
 * sounds in its band's voice (or in "mid", by the kit model) and every soft stroke the snare
 * explains best. `velocity` is relative to the loudest kept hit.
 */
export function classifyHits(measured: readonly MeasuredHit[]): Hit[] {
  const S = DETECTION_SETTINGS;
  const loud = measured.filter((h) => !h.quiet);
  const reference = (band: "sub" | "body" | "crack" | "air") =>
    percentile(
      loud.map((h) => h.bands[band]),
      0.95,
    );
  const refs = {
    sub: reference("sub"),
    body: reference("body"),
    crack: reference("crack"),
    air: reference("air"),
  };
  const loudestRef = Math.max(refs.sub, refs.body, refs.crack, refs.air, 1e-9);

  const hatAirs = loud.filter((h) => h.origin === "hat").map((h) => h.bands.air);
  const manyHats = hatAirs.length >= 2;
  const hatMedian = manyHats ? percentile(hatAirs, 0.5) : 0;
  if (manyHats && hatMedian > 0) refs.air = Math.min(refs.air, 1.4 * hatMedian);

  const ratio = (v: number, ref: number, floorApplies = true) => {
    if (floorApplies && ref < S.BAND_FLOOR * loudestRef) return 0;
    if (ref === 0) return 0;
    return Math.min(1, v / ref);
  };

  const model = kitModelLevels(measured);
  const indexOf = new Map(measured.map((m, i) => [m, i]));
  // A grace measured over a few ms reads much of a snare's body as the kick's low end; it is kept
  // when the stroke it leads into is one the snare leads (a flam), not a kick's own swell.
  const graceOfSnare = (m: MeasuredHit) => {
    const i = m.leadsInto && indexOf.get(m.leadsInto);
    if (!model || i === undefined) return false;
    const [kick, snare] = model.absolute[i];
    return snare >= kick;
  };
  const kept: Hit[] = [];
  const lowCentroids = new Map<Hit, number>();
  const quietHits = new Set<Hit>();
  // Graces are measured over a few ms: their band levels are no floor for the bar's snares.
  const graceHits = new Set<Hit>();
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
    if (m.quiet) {
      // Found as a steep rise of the hat band alone (a kick or snare there is a known hit already),
      // so it is a hat even where a ringing snare or a kick's tail fills the rest of its spectrum.
      band = "high";
      voices = ["high"];
    } else if (m.origin === "kick" || m.origin === "hat") {
      band = m.origin === "kick" ? "low" : "high";
      voices = list.includes(band)
        ? list.filter((v) => v === band || m.alsoStruck?.includes(v))
        : [];
    }
    if (model && !m.quiet) ({ band, voices } = modelEdits(band, voices, list, model, index));
    if (m.origin === "snare") {
      // The soft-stroke pass looks for snare strokes: keep those the snare explains best, and as
      // hats those the hat explains best where the hat band rose as steeply (a quiet shaker or
      // hat whose rise reaches the mid band too is found here first).
      const l = model?.absolute[index];
      if (l && m.hatRises && l[2] > l[0] && l[2] > l[1]) {
        band = "high";
        voices = ["high"];
      } else {
        const underRing = l && !m.leadsInto && ghostUnderRing(l, model.relative[index]);
        const snareLeads = l && l[1] >= l[2] && (l[1] >= l[0] || graceOfSnare(m) || underRing);
        // Without a model a grace's few ms, scored against full-window references, say little:
        // it is kept, as a steep rise of the snare's band just before a louder stroke.
        const bandsSay = !!m.leadsInto || list.includes("mid");
        if (l ? !snareLeads : !bandsSay) continue;
        band = "mid";
        // A grace's few ms hold the snare alone: the rest of its band scores are smear; a ghost
        // under a kick's ring, or found by the body pass, sounds mid alone as well (the rest is
        // the decay of the hits before it).
        voices =
          m.leadsInto || m.bodyOnly || (l && l[0] > l[1])
            ? ["mid"]
            : VOICE_BANDS.filter((v) => v === "mid" || voices.includes(v));
      }
    }
    if (voices.length === 0) {
      if (m.origin !== "wide") continue;
      voices = [band];
    }

    const vels: Hit["vels"] = {};
    for (const voice of voices) {
      const level = voice === "low" ? r.sub : voice === "mid" ? Math.max(r.body, r.crack) : r.air;
      vels[voice] = velocityCurve(level);
    }
    const { time, amp, bands, origin } = m;
    kept.push({ time, amp, bands, origin, scores, band, voices, vels, velocity: 0 });
    const centroid = m.profile && lowCentroid(m.profile);
    if (centroid !== undefined) lowCentroids.set(kept[kept.length - 1], centroid);
    if (m.quiet) quietHits.add(kept[kept.length - 1]);
    if (m.leadsInto) graceHits.add(kept[kept.length - 1]);
  }

  const midLevel = (h: Hit) =>
    Math.max(ratio(h.bands.body, refs.body), ratio(h.bands.crack, refs.crack));
  addMaskedSnares(kept, quietHits, graceHits, midLevel);
  kicksToToms(kept, lowCentroids, midLevel);
  dropWireHats(kept);
  dropKickCrack(kept, graceHits);
  const loudest = kept.reduce((max, h) => Math.max(max, h.amp), 0);
  const divisor = loudest === 0 ? 1 : loudest;
  for (const hit of kept) hit.velocity = velocityCurve(hit.amp / divisor);
  return kept;
}
