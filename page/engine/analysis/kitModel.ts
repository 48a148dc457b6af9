/**
 * A model of the loop's own kit: every hit's spectral profile is explained as a sum of three
 * sounds (kick, snare, hat), starting from generic shapes and adapted to the hits of the loop
 * by non-negative matrix factorisation (KL divergence, multiplicative updates). A hit's share of
 * each sound tells what was struck, even when a snare's wires reach the hats' band or a kick's
 * beater reaches the snare's.
 */

/** Band edges of a hit's profile, Hz: eleven bands from 30 Hz to 16 kHz. */
const PROFILE_EDGES_HZ = [30, 70, 120, 200, 350, 600, 1000, 1800, 3200, 6000, 10000, 16000];
const BANDS = PROFILE_EDGES_HZ.length - 1;

/** Generic starting shapes of the three sounds, one magnitude per profile band. */
const START_SHAPES: readonly (readonly number[])[] = [
  [1, 0.9, 0.45, 0.2, 0.1, 0.06, 0.05, 0.04, 0.03, 0.02, 0.01],
  [0.05, 0.1, 0.5, 0.6, 0.45, 0.35, 0.4, 0.4, 0.35, 0.25, 0.12],
  [0.01, 0.01, 0.01, 0.02, 0.03, 0.05, 0.1, 0.2, 0.4, 0.6, 0.5],
];
const SOUNDS = START_SHAPES.length;
/** Updates of the activations alone, then of both. */
const FIXED_ROUNDS = 10;
const ADAPTED_ROUNDS = 20;
const EPS = 1e-12;

/** Band magnitudes (square root of summed power) of a power spectrum with bins `binHz` apart. */
export function profileOf(power: ArrayLike<number>, binHz: number): Float64Array {
  const out = new Float64Array(BANDS);
  const lastBin = power.length - 1;
  for (let b = 0; b < BANDS; b++) {
    const from = Math.max(1, Math.round(PROFILE_EDGES_HZ[b] / binHz));
    const to = Math.min(lastBin, Math.round(PROFILE_EDGES_HZ[b + 1] / binHz) - 1);
    let sum = 0;
    for (let k = from; k <= to; k++) sum += power[k];
    out[b] = Math.sqrt(sum);
  }
  return out;
}

/**
 * How much of each sound (kick, snare, hat) every profile holds, in the profile's own units
 * (the sum of the sound's share over all bands).
 */
export function soundLevels(profiles: readonly Float64Array[]): Float64Array[] {
  const n = profiles.length;
  const w = START_SHAPES.map((shape) => normalised(Float64Array.from(shape)));
  const h = profiles.map((p) => {
    const total = p.reduce((a, b) => a + b, 0);
    return new Float64Array(SOUNDS).fill(total / SOUNDS + EPS);
  });
  const model = new Float64Array(BANDS);
  const ratio = profiles.map(() => new Float64Array(BANDS));

  const refreshRatios = () => {
    for (let i = 0; i < n; i++) {
      model.fill(0);
      for (let s = 0; s < SOUNDS; s++) {
        for (let b = 0; b < BANDS; b++) model[b] += w[s][b] * h[i][s];
      }
      for (let b = 0; b < BANDS; b++) ratio[i][b] = profiles[i][b] / (model[b] + EPS);
    }
  };

  for (let round = 0; round < FIXED_ROUNDS + ADAPTED_ROUNDS; round++) {
    refreshRatios();
    // Columns of w sum to 1, so the KL update of h divides by 1.
    for (let i = 0; i < n; i++) {
      for (let s = 0; s < SOUNDS; s++) {
        let num = 0;
        for (let b = 0; b < BANDS; b++) num += w[s][b] * ratio[i][b];
        h[i][s] *= num;
      }
    }
    if (round < FIXED_ROUNDS) continue;
    refreshRatios();
    for (let s = 0; s < SOUNDS; s++) {
      let hSum = 0;
      for (let i = 0; i < n; i++) hSum += h[i][s];
      if (hSum <= EPS) continue;
      for (let b = 0; b < BANDS; b++) {
        let num = 0;
        for (let i = 0; i < n; i++) num += h[i][s] * ratio[i][b];
        w[s][b] *= num / hSum;
      }
      normalised(w[s]);
    }
  }
  return h;
}

function normalised(v: Float64Array): Float64Array {
  const sum = v.reduce((a, b) => a + b, 0);
  if (sum > 0) for (let i = 0; i < v.length; i++) v[i] /= sum;
  return v;
}
