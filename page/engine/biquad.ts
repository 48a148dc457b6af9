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
  input: ArrayLike<number>,
  c: BiquadCoefficients,
  passes = 1,
): Float64Array {
  let source: ArrayLike<number> = input;
  let out = new Float64Array(input.length);
  for (let pass = 0; pass < passes; pass++) {
    out = new Float64Array(input.length);
    let x1 = 0;
    let x2 = 0;
    let y1 = 0;
    let y2 = 0;
    for (let i = 0; i < source.length; i++) {
      const x = source[i];
      const y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      out[i] = y;
    }
    source = out;
  }
  return out;
}
