/**
 * Colours of sounds by brightness: dull (low) sounds red through amber and green to bright
 * (high) sounds blue. Waveform columns are coloured by their tone (0..1, the share of energy
 * above about 400 Hz); voice markers use fixed points of the same scale.
 */
import type { VoiceBand } from "../../engine/core/hit.ts";

type Rgb = readonly [number, number, number];

/** Stops of the scale: position 0..1 and colour. */
const TONE_STOPS: readonly (readonly [number, Rgb])[] = [
  [0, [224, 83, 59]],
  [0.34, [224, 164, 59]],
  [0.64, [111, 178, 59]],
  [1, [59, 160, 224]],
];

/**
 * Linear interpolation between the stops, channel by channel, rounded halves up (a hair of slack
 * so that a half computed as 141.49999… in floating point still rounds up).
 */
export function toneRgb(tone: number): Rgb {
  const t = Math.min(1, Math.max(0, Number.isFinite(tone) ? tone : 0));
  for (let i = 1; i < TONE_STOPS.length; i++) {
    const [hi, to] = TONE_STOPS[i];
    if (t > hi && i < TONE_STOPS.length - 1) continue;
    const [lo, from] = TONE_STOPS[i - 1];
    const f = (t - lo) / (hi - lo);
    return [0, 1, 2].map((c) =>
      Math.floor(from[c] + (to[c] - from[c]) * f + 0.5 + 1e-9),
    ) as unknown as Rgb;
  }
  return TONE_STOPS[TONE_STOPS.length - 1][1];
}

/** `toneRgb` as a CSS colour, "rgb(r,g,b)". */
export function toneColor(tone: number): string {
  const [r, g, b] = toneRgb(tone);
  return `rgb(${r},${g},${b})`;
}

/** Points of the scale for the kit's voices: kick 0.12, snare-like 0.5, hats and cymbals 0.88. */
export const VOICE_TONES: Readonly<Record<VoiceBand, number>> = {
  low: 0.12,
  mid: 0.5,
  high: 0.88,
};

/** The colour a voice is drawn in. */
export function voiceColor(voice: VoiceBand): string {
  return toneColor(VOICE_TONES[voice]);
}
