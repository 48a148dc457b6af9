/**
 * Adding a stretch of one array, times a gain, into another: the inner loop of the mixer and of
 * the phrase assembly. Four frames per step with wrapping integer indices, so that the compiler
 * checks each array once per four frames; every sum is the one a plain loop makes.
 */

/**
 * Adds source[n + shift] × gain to channel[n] for n = from..to − 1, or with `store` stores
 * 0 + source[n + shift] × gain there: the sum an add makes in a frame that holds nothing yet
 * (+0, also where the product is −0), without reading the frame.
 */
export function addScaled(
  channel: Float32Array,
  source: Float32Array,
  from: number,
  to: number,
  shift: number,
  gain: number,
  store: boolean,
): void {
  if (!(to > from)) return;
  const quadsTo = from + ((to - from) & ~3);
  if (store) storeScaledQuads(channel, source, from, quadsTo, shift, gain);
  else addScaledQuads(channel, source, from, quadsTo, shift, gain);
  for (let n = quadsTo; n < to; n++) {
    channel[n] = (store ? 0 : channel[n]) + gain * source[n + shift];
  }
}

/**
 * `addScaled` adding, four frames at a time, each read before any is written, with wrapping
 * integer indices: the compiler then checks each array once per four frames instead of at every
 * frame. to − from is a multiple of 4.
 */
function addScaledQuads(
  channel: Float32Array,
  source: Float32Array,
  from: number,
  to: number,
  shift: number,
  gain: number,
): void {
  for (let n = from; n < to; n = (n + 4) | 0) {
    const i = (n + shift) | 0;
    const s0 = source[i];
    const s1 = source[(i + 1) | 0];
    const s2 = source[(i + 2) | 0];
    const s3 = source[(i + 3) | 0];
    const c0 = channel[n];
    const c1 = channel[(n + 1) | 0];
    const c2 = channel[(n + 2) | 0];
    const c3 = channel[(n + 3) | 0];
    channel[n] = c0 + gain * s0;
    channel[(n + 1) | 0] = c1 + gain * s1;
    channel[(n + 2) | 0] = c2 + gain * s2;
    channel[(n + 3) | 0] = c3 + gain * s3;
  }
}

/**
 * `addScaled` storing, four frames at a time (see `addScaledQuads`); to − from is a multiple of 4.
 * A loop of its own rather than a flag in one loop: skipping the reads of untouched frames pays
 * only where the loop does nothing else.
 */
function storeScaledQuads(
  channel: Float32Array,
  source: Float32Array,
  from: number,
  to: number,
  shift: number,
  gain: number,
): void {
  for (let n = from; n < to; n = (n + 4) | 0) {
    const i = (n + shift) | 0;
    const s0 = source[i];
    const s1 = source[(i + 1) | 0];
    const s2 = source[(i + 2) | 0];
    const s3 = source[(i + 3) | 0];
    channel[n] = 0 + gain * s0;
    channel[(n + 1) | 0] = 0 + gain * s1;
    channel[(n + 2) | 0] = 0 + gain * s2;
    channel[(n + 3) | 0] = 0 + gain * s3;
  }
}
