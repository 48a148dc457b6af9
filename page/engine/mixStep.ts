/**
 * Mixing one fill step into the render: its slice started at a time, resampled by its playback
 * rate, times its gain, added into one or two output channels. Gives the mix of a Web Audio
 * buffer source with a k-rate playback rate: sample-accurate start with the sub-sample offset,
 * linear interpolation between samples (extrapolated from the last two at the slice's end), the
 * rate as a 32-bit float, a glide evaluated once per 128-frame render quantum.
 */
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
 * Frames from `clearFrom` on hold nothing yet: there the sum 0 + value is stored without reading
 * the frame first. Returns the frame after the last one written (0 when the step starts past
 * the end).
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
      addScaled(left, n, sourceLeft, position, count, gain, clearFrom);
      if (right) addScaled(right, n, sourceRight, position, count, gain, clearFrom);
      n += count;
      position += count;
      continue;
    }
    // Positions are never negative, so `| 0` is the floor. Up to the last pair of samples no
    // extrapolation is needed; the position past it is handled one frame at a time below.
    const lastPair = length - 1;
    const addEnd = Math.min(stretchEnd, clearFrom) | 0;
    for (; n < addEnd && position < lastPair; n++) {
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
    for (; n < stretchEnd && position < lastPair; n++) {
      const i = position | 0;
      const weight = position - i;
      const a = sourceLeft[i];
      left[n] = 0 + gain * (a + weight * (sourceLeft[i + 1] - a));
      if (right) {
        const b = sourceRight[i];
        right[n] = 0 + gain * (b + weight * (sourceRight[i + 1] - b));
      }
      position += speed;
    }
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
 * Adds source[from + k] × gain to channel[at + k] for k < count; from frame `clearFrom` on the
 * channel holds nothing yet, so 0 + value is stored there without reading the frame first.
 */
function addScaled(
  channel: Float32Array,
  at: number,
  source: Float32Array,
  from: number,
  count: number,
  gain: number,
  clearFrom: number,
): void {
  const shift = (from | 0) - at;
  const end = at + count;
  const addEnd = Math.min(end, Math.max(at, clearFrom)) | 0;
  for (let n = at; n < addEnd; n++) channel[n] += gain * source[n + shift];
  for (let n = addEnd; n < end; n++) channel[n] = 0 + gain * source[n + shift];
}

/** The source at `position`, linear between samples; past the last the line through the last two. */
function sampleAt(source: Float32Array, position: number): number {
  const i = Math.floor(position);
  const last = i + 1 >= source.length;
  const a = last ? Math.max(0, i - 1) : i;
  const b = last ? i : i + 1;
  return source[i] + (position - i) * (source[b] - source[a]);
}
