/**
 * Waveform summaries for drawing: per column, the peak level and the share of energy above about
 * 400 Hz (the "tone" that colours the column), both 0..1.
 */
import type { AudioData } from "../core/audioData.ts";
import type { WaveSummary } from "./fillTypes.ts";
import { mixToMono } from "../core/mixToMono.ts";
import { peakLevel } from "./peakLevel.ts";

export const TONE_SPLIT_HZ = 400;
/** Tones are spread between these percentiles of the columns. */
export const TONE_LOW_PERCENTILE = 0.05;
export const TONE_HIGH_PERCENTILE = 0.95;
/** Tone of a silent column. */
export const SILENT_TONE = 0.5;
/**
 * The low-pass state is set to 0 below this size: over silence it would otherwise decay into
 * subnormal numbers, which make each step many times slower, while what it adds to an energy is
 * below 1e-300, nothing beside any sound a 32-bit sample can hold.
 */
const STATE_FLOOR = 1e-150;
/**
 * The streamed pass tests the state against the floor once per this many frames: at 48 kHz the
 * state shrinks at most 10¹¹-fold in between, so from the floor it stays far from subnormal.
 */
const FLOOR_EVERY = 512;

/** Columns the pads draw of a fill, and the phrase display of the phrase. */
export const FILL_WAVE_COLUMNS = 64;
export const PHRASE_WAVE_COLUMNS = 560;

/**
 * Summary of the buffer's first `seconds` (all of it by default) in `columns` columns: peaks
 * divided by the largest, tones (1 − low-passed energy ÷ energy) spread between their 5th and
 * 95th percentiles. The channels are mixed to their mean; the low-pass is the one-pole RC filter.
 */
export function summarizeWave(buffer: AudioData, columns: number, seconds?: number): WaveSummary {
  const rate = buffer.sampleRate;
  const frames =
    seconds === undefined
      ? buffer.length
      : Math.max(0, Math.min(buffer.length, Math.round(seconds * rate)));
  return summarizeFrames(monoOf(buffer, frames), buffer.sampleRate, columns, frames);
}

/**
 * The summary of the whole buffer (as `summarizeWave`) where frames from `silentFrom` on are 0 in
 * every channel: the pass stops at the end of the column where the silence starts, since the
 * columns after it hold no energy and their tones are those of silence whatever the low-pass holds.
 */
export function summarizeSounding(
  buffer: AudioData,
  columns: number,
  silentFrom: number,
): WaveSummary {
  const frames = buffer.length;
  const sounding = Math.max(0, Math.min(frames, silentFrom));
  return summarizeFrames(monoOf(buffer, sounding), buffer.sampleRate, columns, frames, sounding);
}

/**
 * `summarizeSounding`, and the largest |sample| of any channel from frame `peakFrom` on.
 */
export function summarizeWaveAndPeak(
  buffer: AudioData,
  columns: number,
  peakFrom: number,
  silentFrom = buffer.length,
): { summary: WaveSummary; peak: number } {
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) =>
    buffer.getChannelData(c),
  );
  return {
    summary: summarizeSounding(buffer, columns, silentFrom),
    peak: peakLevel(channels, peakFrom, Math.min(buffer.length, silentFrom)),
  };
}

/**
 * The summary of the first `frames` frames of a signal already mixed to one channel; frames from
 * `silentFrom` on, and any past the end of `mono`, are 0.
 */
function summarizeFrames(
  mono: Float32Array,
  sampleRate: number,
  columns: number,
  frames: number,
  silentFrom = frames,
): WaveSummary {
  const dt = 1 / sampleRate;
  const alpha = dt / (1 / (2 * Math.PI * TONE_SPLIT_HZ) + dt);
  const stats = new ColumnStats(columns);
  const sounding = Math.max(0, Math.min(silentFrom, mono.length));
  if (frames >= columns) {
    streamColumns(stats, mono, frames, sounding, alpha);
  } else {
    const whole = new Float32Array(frames);
    whole.set(mono.subarray(0, Math.min(frames, sounding)));
    arrayColumns(stats, whole, lowPass(whole, frames, alpha), frames);
  }
  return stats.summary();
}

/** The mean of the channels over the first `frames` frames; one channel is its own, not copied. */
function monoOf(buffer: AudioData, frames: number): Float32Array {
  return buffer.numberOfChannels === 1 ? buffer.getChannelData(0) : mixToMono(buffer, frames);
}

/** Per column, the peak of |mono| and the energies of mono and of its low-passed version. */
class ColumnStats {
  readonly peaks: number[];
  readonly energy: Float64Array;
  readonly lowEnergy: Float64Array;
  constructor(readonly columns: number) {
    this.peaks = new Array<number>(columns).fill(0);
    this.energy = new Float64Array(columns);
    this.lowEnergy = new Float64Array(columns);
  }

  set(c: number, peak: number, energy: number, lowEnergy: number): void {
    this.peaks[c] = peak;
    this.energy[c] = energy;
    this.lowEnergy[c] = lowEnergy;
  }

  /** Peaks over the largest; tones spread between their 5th and 95th percentiles. */
  summary(): WaveSummary {
    const { columns, peaks } = this;
    const tone = Array.from(this.energy, (energy, c) =>
      energy > 0 ? Math.min(1, Math.max(0, 1 - this.lowEnergy[c] / energy)) : SILENT_TONE,
    );
    let largest = 0;
    for (const peak of peaks) if (peak > largest) largest = peak;
    const sorted = Float64Array.from(tone).sort();
    const toneLow = sorted[Math.floor(TONE_LOW_PERCENTILE * columns)];
    const toneHigh = sorted[Math.floor(TONE_HIGH_PERCENTILE * columns)];
    const toneSpan = Math.max(1e-6, toneHigh - toneLow);
    return {
      peaks: largest > 0 ? peaks.map((peak) => peak / largest) : peaks,
      tone: tone.map((t) => Math.min(1, Math.max(0, (t - toneLow) / toneSpan))),
    };
  }
}

/** Frames from..to of column c: at least one frame, so that columns share frames when few. */
function columnFrom(c: number, frames: number, columns: number): number {
  // An integer (`| 0`, frames < 2³¹): loop counters started from it stay integers.
  return ((c * frames) / columns) | 0;
}
function columnTo(c: number, frames: number, columns: number): number {
  const from = columnFrom(c, frames, columns);
  return Math.min(frames, Math.max(from + 1, columnFrom(c + 1, frames, columns)));
}

/** Slots of a streamed summary's running values (see `streamColumns`). */
const STATE = 0;
const PEAK = 1;
const ENERGY = 2;
const LOW_ENERGY = 3;

/**
 * Columns of a one-channel signal, filtered as it is read: with at least one frame per column
 * every frame belongs to exactly one column, in order. Frames from `silentFrom`
 * on are 0: the pass ends with the column they start in.
 */
function streamColumns(
  stats: ColumnStats,
  mono: Float32Array,
  frames: number,
  silentFrom: number,
  alpha: number,
): void {
  const { columns } = stats;
  // The low-pass state, then each column's peak and energies. The loops over frames are functions
  // of their own that hold these in locals: in one function with the column loop the compiler
  // keeps them boxed and checks them at every frame.
  const run = new Float64Array(4);
  for (let c = 0; c < columns; c++) {
    const from = columnFrom(c, frames, columns);
    const to = columnTo(c, frames, columns);
    // Columns wholly in the silence keep no energy, so what the low-pass still holds there is
    // never read: they stay silent.
    if (from >= silentFrom) break;
    const soundTo = Math.max(from, Math.min(to, silentFrom)) | 0;
    run[PEAK] = 0;
    run[ENERGY] = 0;
    run[LOW_ENERGY] = 0;
    for (let part = from; part < soundTo; part += FLOOR_EVERY) {
      soundingFrames(mono, part, Math.min(soundTo, part + FLOOR_EVERY), alpha, run);
    }
    silentFrames(soundTo, to, alpha, run);
    stats.set(c, run[PEAK], run[ENERGY], run[LOW_ENERGY]);
  }
}

/**
 * Frames from..to − 1 of one column of the signal: adds them to the column's peak and energies in
 * `run` and moves its low-pass state on, setting it to 0 at the end when below the floor. The
 * filter y += α (x − y) is run as y = k y + α x (k = 1 − α) two frames per step,
 * y₂ = k² y₀ + (k α x₁ + α x₂): the state then waits on one multiply and one add per two frames
 * instead of three operations per frame, and the middle frame's state is worked out beside it. Even and odd frames sum their energies apart for the same reason. Magnitudes are
 * compared against the peak: tests on the sign would be branches that audio mispredicts at every
 * other sample.
 */
function soundingFrames(
  signal: Float32Array,
  from: number,
  to: number,
  alpha: number,
  run: Float64Array,
): void {
  const keep = 1 - alpha;
  const keepTwice = keep * keep;
  const alphaKept = alpha * keep;
  let state = run[STATE];
  let peak = run[PEAK];
  let energy = run[ENERGY];
  let oddEnergy = 0;
  let lowEnergy = run[LOW_ENERGY];
  let oddLowEnergy = 0;
  let n = from | 0;
  // The last one or two frames go one at a time, so that the single-frame loop runs at every
  // call: code that never ran has nothing to be compiled from, and would be thrown out whenever an
  // odd-sized column first reached it.
  const pairsTo = (n + ((to - n - 1) & ~1)) | 0;
  for (; n < pairsTo; n = (n + 2) | 0) {
    const m = (n + 1) | 0;
    const mono = signal[n];
    const nextMono = signal[m];
    const middle = keep * state + alpha * mono;
    state = keepTwice * state + (alphaKept * mono + alpha * nextMono);
    const level = Math.abs(mono);
    const nextLevel = Math.abs(nextMono);
    if (level > peak) peak = level;
    if (nextLevel > peak) peak = nextLevel;
    energy += mono * mono;
    oddEnergy += nextMono * nextMono;
    lowEnergy += middle * middle;
    oddLowEnergy += state * state;
  }
  for (; n < to; n = (n + 1) | 0) {
    const mono = signal[n];
    state = keep * state + alpha * mono;
    const level = Math.abs(mono);
    if (level > peak) peak = level;
    energy += mono * mono;
    lowEnergy += state * state;
  }
  run[STATE] = Math.abs(state) < STATE_FLOOR ? 0 : state;
  run[PEAK] = peak;
  run[ENERGY] = energy + oddEnergy;
  run[LOW_ENERGY] = lowEnergy + oddLowEnergy;
}

/** Silent frames from..to − 1 of a column: only the low-pass state still moves, towards 0. */
function silentFrames(from: number, to: number, alpha: number, run: Float64Array): void {
  let state = run[STATE];
  let lowEnergy = run[LOW_ENERGY];
  const keep = 1 - alpha;
  for (let n = from; n < to && state !== 0; n++) {
    state *= keep;
    if (Math.abs(state) < STATE_FLOOR) state = 0;
    lowEnergy += state * state;
  }
  run[STATE] = state;
  run[LOW_ENERGY] = lowEnergy;
}

/** Columns of a mixed and filtered signal held in arrays (columns may share frames). */
function arrayColumns(
  stats: ColumnStats,
  mono: Float32Array,
  low: Float64Array,
  frames: number,
): void {
  const { columns } = stats;
  for (let c = 0; c < columns; c++) {
    const to = columnTo(c, frames, columns);
    let peak = 0;
    let energy = 0;
    let lowEnergy = 0;
    for (let n = columnFrom(c, frames, columns); n < to; n++) {
      peak = Math.max(peak, Math.abs(mono[n]));
      energy += mono[n] * mono[n];
      lowEnergy += low[n] * low[n];
    }
    stats.set(c, peak, energy, lowEnergy);
  }
}

/**
 * The one-pole RC low-pass of the signal's first `frames` frames from a state of 0 (y += α (x − y)),
 * tiny states flushed.
 */
function lowPass(signal: Float32Array, frames: number, alpha: number): Float64Array {
  const out = new Float64Array(frames);
  let state = 0;
  for (let n = 0; n < frames; n++) {
    state += alpha * (signal[n] - state);
    if (Math.abs(state) < STATE_FLOOR) state = 0;
    out[n] = state;
  }
  return out;
}
