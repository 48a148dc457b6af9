/**
 * Fade lengths chosen from the audio at a cut, so that a cut never clicks: about one period of
 * the lowest strong frequency at the cut (5..30 ms), 2 ms on near silence. Work on one channel.
 */

/** A fade-in on near silence is almost instant; on sound it takes 1 ms. */
const FADE_IN_QUIET_SEC = 0.0001;
const FADE_IN_SEC = 0.001;
/** The start counts as quiet below this level over its first 5 ms. */
const FADE_IN_QUIET_LEVEL = 0.02;
const FADE_IN_PROBE_SEC = 0.005;

/** How much audio before a cut decides its fade-out. */
const FADE_OUT_PROBE_SEC = 0.03;
const FADE_OUT_QUIET_SEC = 0.002;
const FADE_OUT_QUIET_LEVEL = 0.01;
/** The low-passed cut counts as tonal when it keeps this share of the stretch's peak. */
const TONAL_SHARE = 0.15;
const FADE_OUT_LOW_PASS_HZ = 200;
const LOWEST_FREQUENCY_HZ = 30;
/** The fade lasts this many periods of the cut's frequency. */
const FADE_OUT_PERIODS = 1.1;
const FADE_OUT_MIN_SEC = 0.005;
const FADE_OUT_MAX_SEC = 0.03;

/**
 * One-pole RC low-pass from a state of 0: y += α (x − y), α = (1/r) ÷ (1/(2π fc) + 1/r).
 * Returns a new array.
 */
export function rcLowPass(
  samples: ArrayLike<number>,
  cutoffHz: number,
  sampleRate: number,
): Float32Array {
  const dt = 1 / sampleRate;
  const alpha = dt / (1 / (2 * Math.PI * cutoffHz) + dt);
  const out = new Float32Array(samples.length);
  let y = 0;
  for (let n = 0; n < samples.length; n++) {
    y += alpha * (samples[n] - y);
    out[n] = y;
  }
  return out;
}

/** Largest |sample| at every 64th sample of the channel, at least 1e-6: the level reference. */
function referenceLevel(samples: Float32Array): number {
  let peak = 1e-6;
  for (let n = 0; n < samples.length; n += 64) peak = Math.max(peak, Math.abs(samples[n]));
  return peak;
}

/** Largest |sample| over from..to − 1 (inside the array). */
function peakOf(samples: ArrayLike<number>, from: number, to: number): number {
  let peak = 0;
  for (let n = Math.max(0, from); n < Math.min(to, samples.length); n++) {
    peak = Math.max(peak, Math.abs(samples[n]));
  }
  return peak;
}

/** Sign changes (non-negative against negative) between neighbours over from..to − 1. */
function signChanges(samples: ArrayLike<number>, from: number, to: number): number {
  let changes = 0;
  for (let n = Math.max(1, from + 1); n < Math.min(to, samples.length); n++) {
    if (samples[n] < 0 !== samples[n - 1] < 0) changes++;
  }
  return changes;
}

/** Level of samples a..b against the channel's reference: the peak over a + 1 .. b − 1. */
function levelOf(samples: Float32Array, a: number, b: number, reference: number): number {
  return peakOf(samples, a + 1, b) / reference;
}

/** Crossing rate of samples a..b in Hz: sign changes over a + 1 .. b − 1 ÷ (2 × (b − a) ÷ r). */
function crossingRateHz(samples: Float32Array, a: number, b: number, sampleRate: number): number {
  return signChanges(samples, a, b) / ((2 * (b - a)) / sampleRate);
}

/** Fade-in length (seconds) at the start of a channel: 0.1 ms on near silence, else 1 ms. */
export function fadeInLength(samples: Float32Array, sampleRate: number): number {
  const probe = Math.min(samples.length, Math.round(FADE_IN_PROBE_SEC * sampleRate));
  const level = levelOf(samples, 0, probe, referenceLevel(samples));
  return level < FADE_IN_QUIET_LEVEL ? FADE_IN_QUIET_SEC : FADE_IN_SEC;
}

/**
 * Fade-out length (seconds) for a cut at sample `cut` (samples before it are kept), from the
 * 30 ms before the cut: 1.1 periods of its lowest strong frequency, 5..30 ms; 2 ms on silence.
 */
export function fadeOutLength(samples: Float32Array, cut: number, sampleRate: number): number {
  const a = Math.max(0, cut - Math.round(FADE_OUT_PROBE_SEC * sampleRate));
  const b = Math.min(samples.length, cut);
  if (b - a < 8) return FADE_OUT_QUIET_SEC;
  if (levelOf(samples, a, b, referenceLevel(samples)) < FADE_OUT_QUIET_LEVEL)
    return FADE_OUT_QUIET_SEC;
  const stretch = samples.subarray(a, b);
  const filtered = rcLowPass(
    rcLowPass(stretch, FADE_OUT_LOW_PASS_HZ, sampleRate),
    FADE_OUT_LOW_PASS_HZ,
    sampleRate,
  );
  const stretchPeak = peakOf(stretch, 0, stretch.length);
  const filteredPeak = peakOf(filtered, 1, filtered.length);
  const frequencyHz =
    stretchPeak === 0 || filteredPeak < TONAL_SHARE * stretchPeak
      ? crossingRateHz(samples, a, b, sampleRate)
      : signChanges(filtered, 0, filtered.length) / ((2 * filtered.length) / sampleRate);
  const fadeSec = FADE_OUT_PERIODS / Math.max(LOWEST_FREQUENCY_HZ, frequencyHz);
  return Math.min(FADE_OUT_MAX_SEC, Math.max(FADE_OUT_MIN_SEC, fadeSec));
}
