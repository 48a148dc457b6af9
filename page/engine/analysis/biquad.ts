/**
 * Second-order low-, high- and band-pass filters after the Audio EQ Cookbook (R. Bristow-Johnson),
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

/**
 * A band-pass section centred on `centreHz` with 0 dB gain there (cookbook BPF, constant peak
 * gain); `q` is the centre over the bandwidth.
 */
export function bandPass(centreHz: number, rateHz: number, q: number): BiquadCoefficients {
  const w0 = (2 * Math.PI * Math.min(centreHz, MAX_CUTOFF_SHARE * rateHz)) / rateHz;
  const alpha = Math.sin(w0) / (2 * q);
  const a0 = 1 + alpha;
  return {
    b0: alpha / a0,
    b1: 0,
    b2: -alpha / a0,
    a1: (-2 * Math.cos(w0)) / a0,
    a2: (1 - alpha) / a0,
  };
}

/**
 * Filter state that has decayed below this is set to 0 between blocks. Left alone, a recursion
 * ringing out in silence drifts into subnormal numbers, where arithmetic is many times slower.
 * The cut changes no result the detector reads: the squares of such values underflow to 0, and
 * the next nonzero input (at least 1.4e-45 as a 32-bit float) outweighs them beyond rounding.
 */
const TINY = 1e-200;

/** `value`, or 0 when it is below `TINY` in magnitude. */
export function flushTiny(value: number): number {
  return Math.abs(value) < TINY ? 0 : value;
}

/**
 * Two identical sections in cascade (the detector's fourth-order band filters), run from zero
 * state block by block: feeding a signal in consecutive blocks gives the same samples as
 * filtering it whole, section after section.
 */
export class BiquadPair {
  private readonly c: BiquadCoefficients;
  private state = new Float64Array(8);

  constructor(c: BiquadCoefficients) {
    this.c = c;
  }

  /** Filters `input[from .. from + count − 1]` into `output[0 .. count − 1]`. */
  process(input: Float32Array, from: number, output: Float64Array, count: number): void {
    const { b0, b1, b2, a1, a2 } = this.c;
    const s = this.state;
    let ax1 = s[0];
    let ax2 = s[1];
    let ay1 = s[2];
    let ay2 = s[3];
    let bx1 = s[4];
    let bx2 = s[5];
    let by1 = s[6];
    let by2 = s[7];
    // Both sections in one loop: their recursions are independent chains the processor overlaps.
    for (let i = 0; i < count; i++) {
      const x = input[from + i];
      const y = b0 * x + b1 * ax1 + b2 * ax2 - a1 * ay1 - a2 * ay2;
      ax2 = ax1;
      ax1 = x;
      ay2 = ay1;
      ay1 = y;
      const z = b0 * y + b1 * bx1 + b2 * bx2 - a1 * by1 - a2 * by2;
      bx2 = bx1;
      bx1 = y;
      by2 = by1;
      by1 = z;
      output[i] = z;
    }
    s[0] = flushTiny(ax1);
    s[1] = flushTiny(ax2);
    s[2] = flushTiny(ay1);
    s[3] = flushTiny(ay2);
    s[4] = flushTiny(bx1);
    s[5] = flushTiny(bx2);
    s[6] = flushTiny(by1);
    s[7] = flushTiny(by2);
  }
}
