/** Frame statistics shared by the detector and the loop finder: hop 256, window 512 samples. */

export const HOP = 256;
export const WINDOW = 512;

/** Frames of a signal of `n` samples: max(1, ⌊(n − 512) ÷ 256⌋ + 1). */
export function frameCount(n: number): number {
  return Math.max(1, Math.floor((n - WINDOW) / HOP) + 1);
}

/** RMS of each frame over samples f × 256 .. min(n, f × 256 + 512) − 1. */
export function frameRms(signal: ArrayLike<number>, frames: number): Float64Array {
  const out = new Float64Array(frames);
  for (let f = 0; f < frames; f++) {
    const start = f * HOP;
    const end = Math.min(signal.length, start + WINDOW);
    let sum = 0;
    for (let i = start; i < end; i++) sum += signal[i] * signal[i];
    out[f] = Math.sqrt(sum / Math.max(1, end - start));
  }
  return out;
}

/**
 * `frameRms` of a signal fed in consecutive 256-sample blocks, so the signal never has to be
 * stored whole. Each frame's squares are summed in sample order, as `frameRms` sums them, so the
 * results are identical.
 */
export class FrameRmsAccumulator {
  readonly rms: Float64Array;
  private readonly n: number;
  private block = 0;
  private open = 0;

  /** For a signal of `n` samples cut into `frames` frames. */
  constructor(n: number, frames: number) {
    this.n = n;
    this.rms = new Float64Array(frames);
  }

  /**
   * The sum of squares so far of the frame that started in the previous block; the next block's
   * squares are added to it, in order, as its `tail`.
   */
  get carry(): number {
    return this.open;
  }

  /** Adds the next block (256 samples; fewer only for the last one). */
  add(values: Float64Array, count: number): void {
    let head = 0;
    let tail = this.open;
    for (let i = 0; i < count; i++) {
      const square = values[i] * values[i];
      head += square;
      tail += square;
    }
    this.endBlock(head, tail);
  }

  /**
   * Ends the next block for a caller that sums its squares itself: `head` is their sum from 0 and
   * `tail` their sum from `carry`, each added in sample order.
   */
  endBlock(head: number, tail: number): void {
    const done = this.block - 1;
    if (done >= 0 && done < this.rms.length) this.store(done, tail);
    this.open = head;
    this.block++;
  }

  /** The frame RMS values, once every block has been added. */
  finish(): Float64Array {
    // Only a signal shorter than two blocks leaves its one frame open.
    const last = this.block - 1;
    if (last >= 0 && last < this.rms.length) this.store(last, this.open);
    return this.rms;
  }

  private store(frame: number, sum: number): void {
    const start = frame * HOP;
    const end = Math.min(this.n, start + WINDOW);
    this.rms[frame] = Math.sqrt(sum / Math.max(1, end - start));
  }
}

/** Centred 5-frame moving average; at the edges the frames that exist are averaged. */
export function smooth5(values: ArrayLike<number>): Float64Array {
  return smoothCentred(values, 2);
}

/** Centred moving average over 2 × `half` + 1 frames; at the edges the frames that exist. */
export function smoothCentred(values: ArrayLike<number>, half: number): Float64Array {
  const n = values.length;
  const out = new Float64Array(n);
  for (let f = 0; f < n; f++) {
    const from = Math.max(0, f - half);
    const to = Math.min(n - 1, f + half);
    let sum = 0;
    for (let g = from; g <= to; g++) sum += values[g];
    out[f] = sum / (to - from + 1);
  }
  return out;
}

/** Mean of `values` over frames max(0, f − w) .. min(n, f + w) − 1. */
export function localMean(values: ArrayLike<number>, f: number, w: number): number {
  const from = Math.max(0, f - w);
  const to = Math.min(values.length, f + w);
  let sum = 0;
  for (let g = from; g < to; g++) sum += values[g];
  return to > from ? sum / (to - from) : 0;
}
