/**
 * Peaks of rendered audio and the 0.99 ceiling that every rendered fill and phrase is held to by
 * plain scaling.
 */

/** The fill's peak is held at this level. */
export const PEAK_CEILING = 0.99;

/** Largest |sample| of every channel over from..soundEnd − 1. */
export function peakLevel(out: Float32Array[], from: number, soundEnd = Infinity): number {
  let peak = 0;
  for (const channel of out) {
    const level = channelPeak(channel, Math.max(0, from), Math.min(channel.length, soundEnd));
    if (level > peak) peak = level;
  }
  return peak;
}

/**
 * Largest |sample| of channel[from..to − 1], four frames per step (the array checked once per
 * step). |x| against the peak: a test on the sign would be a branch that audio mispredicts.
 */
function channelPeak(channel: Float32Array, from: number, to: number): number {
  let peak = 0;
  let n = from | 0;
  const quadsTo = n + ((to - n) & ~3);
  for (; n < quadsTo; n = (n + 4) | 0) {
    const a = Math.abs(channel[n]);
    const b = Math.abs(channel[(n + 1) | 0]);
    const c = Math.abs(channel[(n + 2) | 0]);
    const d = Math.abs(channel[(n + 3) | 0]);
    if (a > peak) peak = a;
    if (b > peak) peak = b;
    if (c > peak) peak = c;
    if (d > peak) peak = d;
  }
  for (; n < to; n++) {
    const level = Math.abs(channel[n]);
    if (level > peak) peak = level;
  }
  return peak;
}

/**
 * Scales out[from..soundEnd − 1] by 0.99 ÷ peak when `peak`, that region's peak over every
 * channel, is above 0.99 (frames from `soundEnd` on are silent and stay so).
 */
export function scaleToCeiling(
  out: Float32Array[],
  peak: number,
  from: number,
  soundEnd = Infinity,
): void {
  if (peak <= PEAK_CEILING) return;
  const scale = PEAK_CEILING / peak;
  for (const channel of out) {
    const end = Math.min(channel.length, soundEnd);
    for (let n = Math.max(0, from); n < end; n++) channel[n] *= scale;
  }
}

/**
 * Scales out[from..] by 0.99 ÷ peak when that region's peak over every channel is above 0.99.
 * Frames from `soundEnd` on are known to be silent and are neither searched nor scaled.
 */
export function holdPeak(out: Float32Array[], from: number, soundEnd = Infinity): void {
  scaleToCeiling(out, peakLevel(out, from, soundEnd), from, soundEnd);
}
