/**
 * Power spectra by an iterative radix-2 Cooley–Tukey FFT. Twiddle factors, the bit-reversal
 * permutation and the working arrays are built once per size.
 */

interface FftTables {
  cos: Float64Array;
  sin: Float64Array;
  /** Bit-reversed index of each input position. */
  reversed: Uint32Array;
  re: Float64Array;
  im: Float64Array;
}

const tables = new Map<number, FftTables>();

function tablesFor(size: number): FftTables {
  let table = tables.get(size);
  if (!table) {
    const half = size / 2;
    table = {
      cos: new Float64Array(half),
      sin: new Float64Array(half),
      reversed: new Uint32Array(size),
      re: new Float64Array(size),
      im: new Float64Array(size),
    };
    for (let i = 0; i < half; i++) {
      table.cos[i] = Math.cos((2 * Math.PI * i) / size);
      table.sin[i] = -Math.sin((2 * Math.PI * i) / size);
    }
    const bits = Math.log2(size);
    for (let i = 0; i < size; i++) {
      let r = 0;
      for (let b = 0; b < bits; b++) r |= ((i >> b) & 1) << (bits - 1 - b);
      table.reversed[i] = r;
    }
    tables.set(size, table);
  }
  return table;
}

/**
 * The power spectrum (re² + im²) of real input `frame`, whose length must be a power of two;
 * answers bins 0 .. size ÷ 2 − 1.
 */
export function powerSpectrum(frame: ArrayLike<number>): Float64Array {
  const size = frame.length;
  if (size < 2 || (size & (size - 1)) !== 0)
    throw new RangeError("FFT size must be a power of two");
  const { cos, sin, reversed, re, im } = tablesFor(size);
  for (let i = 0; i < size; i++) {
    re[i] = frame[reversed[i]];
    im[i] = 0;
  }
  for (let length = 2; length <= size; length <<= 1) {
    const half = length >> 1;
    const stride = size / length;
    // Butterflies of one stage touch disjoint pairs, so each twiddle is loaded once.
    for (let k = 0; k < half; k++) {
      const wr = cos[k * stride];
      const wi = sin[k * stride];
      for (let a = k; a < size; a += length) {
        const b = a + half;
        const tr = re[b] * wr - im[b] * wi;
        const ti = re[b] * wi + im[b] * wr;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
    }
  }
  const power = new Float64Array(size / 2);
  for (let k = 0; k < size / 2; k++) power[k] = re[k] * re[k] + im[k] * im[k];
  return power;
}
