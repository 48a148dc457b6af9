/**
 * Second-order low- and high-pass filters after the Audio EQ Cookbook (R. Bristow-Johnson),
 * run in direct form I from zero state.
 */

export interface BiquadCoefficients {
  b0: number;
  b1: number;
  b2: number;
  a1: number;
  a2: number;
}

/** Butterworth Q: the flattest pass band for a second-order section. */
export const BUTTERWORTH_Q = Math.SQRT1_2;

/**
 * Cutoffs at or above the Nyquist rate make the cookbook sections unstable; they are held just
 * below it (a 6 kHz high-pass on an 8 kHz file becomes a 3.6 kHz one).
 */
const MAX_CUTOFF_SHARE = 0.45;

function section(
  kind: "low" | "high",
  cutoffHz: number,
  rateHz: number,
  q: number,
): BiquadCoefficients {
  const w0 = (2 * Math.PI * Math.min(cutoffHz, MAX_CUTOFF_SHARE * rateHz)) / rateHz;
  const cos = Math.cos(w0);
  const alpha = Math.sin(w0) / (2 * q);
  const a0 = 1 + alpha;
  const edge = kind === "low" ? (1 - cos) / 2 : (1 + cos) / 2;
  const middle = kind === "low" ? 1 - cos : -(1 + cos);
  return {
    b0: edge / a0,
    b1: middle / a0,
    b2: edge / a0,
    a1: (-2 * cos) / a0,
    a2: (1 - alpha) / a0,
  };
}

export function lowPass(cutoffHz: number, rateHz: number, q = BUTTERWORTH_Q): BiquadCoefficients {
  return section("low", cutoffHz, rateHz, q);
}

export function highPass(cutoffHz: number, rateHz: number, q = BUTTERWORTH_Q): BiquadCoefficients {
  return section("high", cutoffHz, rateHz, q);
}

/** `input` through the section `passes` times in cascade (direct form I, zero initial state). */
export function biquadFilter(
  input: Float32Array | Float64Array,
  c: BiquadCoefficients,
  passes = 1,
): Float64Array {
  let out = input instanceof Float64Array ? input : Float64Array.from(input);
  for (let pass = 0; pass < passes; pass++) out = runSection(out, c);
  return out;
}

/** One pass over a Float64Array (kept monomorphic: this loop is the detector's hot path). */
function runSection(source: Float64Array, c: BiquadCoefficients): Float64Array {
  const out = new Float64Array(source.length);
  const { b0, b1, b2, a1, a2 } = c;
  let x1 = 0;
  let x2 = 0;
  let y1 = 0;
  let y2 = 0;
  for (let i = 0; i < source.length; i++) {
    const x = source[i];
    const y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    out[i] = y;
  }
  return out;
}
