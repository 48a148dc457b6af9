/**
 * Mixing one fill step into the render: its slice started at a time, resampled by its playback
 * rate, times its gain, added into one or two output channels. Gives the mix of a Web Audio
 * buffer source with a k-rate playback rate: sample-accurate start with the sub-sample offset,
 * linear interpolation between samples (extrapolated from the last two at the slice's end), the
 * rate as a 32-bit float, a glide evaluated once per 128-frame render quantum.
 */
import { addScaled } from "./addScaled.ts";
import type { FillStep } from "./fillTypes.ts";
import type { SliceAudio } from "./sliceBuffers.ts";

/** Frames per render quantum: playback rates are evaluated once per quantum. */
export const RENDER_QUANTUM = 128;

/** The step's playback rate (a 32-bit float, ≥ 0) in the render quantum from `quantumSec`. */
export function rateAt(step: FillStep, startSec: number, quantumSec: number): number {
  const progress = (quantumSec - startSec) / step.slice.dur;
  const rate =
    step.rateEnd === undefined || !(progress > 0)
      ? step.rate
      : progress >= 1
        ? step.rateEnd
        : step.rate + (step.rateEnd - step.rate) * progress;
  return Math.max(0, Math.fround(rate));
}

/**
 * Adds one step's slice, started at `startSec`, resampled by its rate, times its gain, into `out`
 * (one or two channels; output channel c reads slice channel min(c, slice channels − 1)).
 * Frames from `clearFrom` on hold nothing yet (+0): where the step plays whole frames at rate 1,
 * the sum 0 + value is stored there without reading the frame first. Returns the frame after the
 * last one written (0 when the step starts past the end).
 */
export function mixStep(
  out: Float32Array[],
  audio: SliceAudio,
  step: FillStep,
  startSec: number,
  rate: number,
  clearFrom: number,
): number {
  const left = out[0];
  const frames = left.length;
  const first = Math.max(0, Math.ceil(startSec * rate));
  if (first >= frames) return 0;
  // Both channels read the slice at the same positions, so they are mixed in one pass.
  const right = out.length > 1 ? out[1] : undefined;
  const sourceLeft = audio[0];
  const sourceRight = audio[Math.min(1, audio.length - 1)];
  const length = sourceLeft.length;
  const startFrame = startSec * rate;
  const gain = step.gain;
  // Without a glide the rate never changes, so the whole step is one stretch.
  const glides = step.rateEnd !== undefined;
  // Frame counters are kept as 32-bit integers (`| 0`): a counter the compiler takes for a double
  // costs a conversion at every array access.
  let n = first | 0;
  let quantumEnd = ((n / RENDER_QUANTUM) | 0) * RENDER_QUANTUM + RENDER_QUANTUM;
  let speed = rateAt(step, startSec, (quantumEnd - RENDER_QUANTUM) / rate);
  let position = (n - startFrame) * speed;
  while (n < frames && position < length) {
    if (n >= quantumEnd) {
      speed = rateAt(step, startSec, quantumEnd / rate);
      quantumEnd += RENDER_QUANTUM;
    }
    const stretchEnd = glides && quantumEnd < frames ? quantumEnd : frames;
    if (speed === 0) {
      left[n] += gain * sampleAt(sourceLeft, position);
      if (right) right[n] += gain * sampleAt(sourceRight, position);
      return n + 1;
    }
    if (speed === 1 && position === Math.floor(position)) {
      // On whole frames at rate 1 the interpolation weight is 0: a plain gain-and-add.
      const count = Math.min(stretchEnd - n, length - position) | 0;
      const shift = (position | 0) - n;
      const end = n + count;
      const addEnd = Math.min(end, Math.max(n, clearFrom)) | 0;
      addScaled(left, sourceLeft, n, addEnd, shift, gain, false);
      addScaled(left, sourceLeft, addEnd, end, shift, gain, true);
      if (right) {
        addScaled(right, sourceRight, n, addEnd, shift, gain, false);
        addScaled(right, sourceRight, addEnd, end, shift, gain, true);
      }
      n += count;
      position += count;
      continue;
    }
    // Up to the last pair of samples no extrapolation is needed; the position past it is handled
    // one frame at a time below.
    readAt[0] = position;
    n = interpolate(left, right, sourceLeft, sourceRight, n, stretchEnd, speed, gain);
    position = readAt[0];
    if (n < stretchEnd && position < length) {
      left[n] += gain * sampleAt(sourceLeft, position);
      if (right) right[n] += gain * sampleAt(sourceRight, position);
      n++;
      position += speed;
    }
  }
  return n;
}

/**
 * The read position in the slice where `interpolate` starts and, after it, where it stopped: a
 * number passed in an array, so that the loops hold it as a plain double.
 */
const readAt = new Float64Array(1);

/**
 * Adds the slice read from `readAt[0]` on, `speed` samples per frame, linear between samples,
 * while the position is before the last pair of samples, into frames from..to − 1 of the channels
 * (`right` may be absent), times `gain`. Positions are never negative, so `| 0` is the floor.
 * Returns the frame after the last one written and leaves the next position in `readAt[0]`.
 */
function interpolate(
  left: Float32Array,
  right: Float32Array | undefined,
  sourceLeft: Float32Array,
  sourceRight: Float32Array,
  from: number,
  to: number,
  speed: number,
  gain: number,
): number {
  let n = right
    ? interpolatePairs(left, right, sourceLeft, sourceRight, from, to, speed, gain)
    : interpolateOnePairs(left, sourceLeft, from, to, speed, gain);
  const lastPair = sourceLeft.length - 1;
  let position = readAt[0];
  for (; n < to && position < lastPair; n++) {
    const i = position | 0;
    const weight = position - i;
    const a = sourceLeft[i];
    left[n] += gain * (a + weight * (sourceLeft[i + 1] - a));
    if (right) {
      const b = sourceRight[i];
      right[n] += gain * (b + weight * (sourceRight[i + 1] - b));
    }
    position += speed;
  }
  readAt[0] = position;
  return n;
}

/**
 * `interpolate` on two channels two frames per step, all samples and frames read before any frame
 * is written, so that each array is checked once per step. Stops where fewer than two frames are
 * left or the second position reaches the last pair of samples.
 */
function interpolatePairs(
  left: Float32Array,
  right: Float32Array,
  sourceLeft: Float32Array,
  sourceRight: Float32Array,
  from: number,
  to: number,
  speed: number,
  gain: number,
): number {
  const lastPair = sourceLeft.length - 1;
  let position = readAt[0];
  let n = from;
  for (; n + 1 < to && position + speed < lastPair; n = (n + 2) | 0) {
    const next = position + speed;
    const i = position | 0;
    const j = next | 0;
    const m = (n + 1) | 0;
    const a = sourceLeft[i];
    const a1 = sourceLeft[(i + 1) | 0];
    const b = sourceLeft[j];
    const b1 = sourceLeft[(j + 1) | 0];
    const c = sourceRight[i];
    const c1 = sourceRight[(i + 1) | 0];
    const d = sourceRight[j];
    const d1 = sourceRight[(j + 1) | 0];
    const leftSum = left[n];
    const nextLeftSum = left[m];
    const rightSum = right[n];
    const nextRightSum = right[m];
    left[n] = leftSum + gain * (a + (position - i) * (a1 - a));
    left[m] = nextLeftSum + gain * (b + (next - j) * (b1 - b));
    right[n] = rightSum + gain * (c + (position - i) * (c1 - c));
    right[m] = nextRightSum + gain * (d + (next - j) * (d1 - d));
    position = next + speed;
  }
  readAt[0] = position;
  return n;
}

/** `interpolatePairs` on one channel (a picture's mix): two frames per step, read before written. */
function interpolateOnePairs(
  out: Float32Array,
  source: Float32Array,
  from: number,
  to: number,
  speed: number,
  gain: number,
): number {
  const lastPair = source.length - 1;
  let position = readAt[0];
  let n = from;
  for (; n + 1 < to && position + speed < lastPair; n = (n + 2) | 0) {
    const next = position + speed;
    const i = position | 0;
    const j = next | 0;
    const m = (n + 1) | 0;
    const a = source[i];
    const a1 = source[(i + 1) | 0];
    const b = source[j];
    const b1 = source[(j + 1) | 0];
    const sum = out[n];
    const nextSum = out[m];
    out[n] = sum + gain * (a + (position - i) * (a1 - a));
    out[m] = nextSum + gain * (b + (next - j) * (b1 - b));
    position = next + speed;
  }
  readAt[0] = position;
  return n;
}

/** The source at `position`, linear between samples; past the last the line through the last two. */
function sampleAt(source: Float32Array, position: number): number {
  const i = Math.floor(position);
  const last = i + 1 >= source.length;
  const a = last ? Math.max(0, i - 1) : i;
  const b = last ? i : i + 1;
  return source[i] + (position - i) * (source[b] - source[a]);
}
