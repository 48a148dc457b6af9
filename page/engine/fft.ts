/**
 * Power spectra by an iterative radix-2 Cooley–Tukey FFT. Twiddle tables are built once per size.
 */

const twiddles = new Map<number, { cos: Float64Array; sin: Float64Array }>();

function tableFor(size: number) {
  let table = twiddles.get(size);
  if (!table) {
    const half = size / 2;
    table = { cos: new Float64Array(half), sin: new Float64Array(half) };
    for (let i = 0; i < half; i++) {
      table.cos[i] = Math.cos((2 * Math.PI * i) / size);
      table.sin[i] = -Math.sin((2 * Math.PI * i) / size);
    }
    twiddles.set(size, table);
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
  const re = Float64Array.from(frame);
  const im = new Float64Array(size);
  for (let i = 1, j = 0; i < size; i++) {
    let bit = size >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
    }
  }
  const { cos, sin } = tableFor(size);
  for (let length = 2; length <= size; length <<= 1) {
    const half = length >> 1;
    const stride = size / length;
    for (let start = 0; start < size; start += length) {
      for (let k = 0; k < half; k++) {
        const wr = cos[k * stride];
        const wi = sin[k * stride];
        const a = start + k;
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
