/**
 * The detector's data model: one drum hit found in a bar and the analysed bar.
 * Times are in seconds from the start of the analysed buffer; velocities are MIDI 1..127.
 */

/** The three coarse voices: kick, snare and other body/crack sounds, hats and other bright sounds. */
export type VoiceBand = "low" | "mid" | "high";

/** Every voice in the order lists of voices are kept in. */
export const VOICE_BANDS: readonly VoiceBand[] = ["low", "mid", "high"];

/**
 * Which detector found a hit: the wide-band onset curve, the kick band, the hat band or the
 * soft-stroke pass on the snare's band.
 */
export type HitOrigin = "wide" | "kick" | "hat" | "snare";

/** Band magnitudes (square root of summed FFT power) of a hit's spectrum. */
export interface HitBands {
  /** 30–110 Hz. */
  sub: number;
  /** 120–550 Hz. */
  body: number;
  /** 900–5000 Hz. */
  crack: number;
  /** 6000–16000 Hz (replaced by `airLo` when the loop's hats are dark). */
  air: number;
  /** 3500–16000 Hz. */
  airLo: number;
}

/** How much a hit sounds like each instrument, each 0..1. */
export interface HitScores {
  kick: number;
  snare: number;
  hat: number;
}

export interface Hit {
  /** Seconds from the start of the analysed buffer, a multiple of the 256-sample hop. */
  time: number;
  /** Peak absolute sample of the mono mix over the 35 ms from `time`. */
  amp: number;
  bands: HitBands;
  origin: HitOrigin;
  scores: HitScores;
  /** The primary voice. */
  band: VoiceBand;
  /** Voices the hit sounds in, in the order low, mid, high. */
  voices: VoiceBand[];
  /** MIDI velocity 1..127 for each voice in `voices`, from that voice's band level. */
  vels: Partial<Record<VoiceBand, number>>;
  /** Overall MIDI velocity 1..127 from `amp`. */
  velocity: number;
}

export interface DetectionResult {
  /** The kept hits in time order. */
  onsets: Hit[];
  /** Onset strength, one value per frame, 0..1 (all zero for silence). */
  flux: Float32Array;
  /** Seconds per flux frame: 256 ÷ sample rate. */
  fluxHopSec: number;
}

export interface BarAnalysis {
  /** Hits of the bar at sensitivity 0.5. */
  onsets: Hit[];
  /** The tempo the bar was analysed for (the play-at tempo), BPM. */
  bpm: number;
  /** Seconds of the analysed buffer. */
  duration: number;
}
