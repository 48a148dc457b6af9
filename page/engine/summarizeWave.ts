/**
 * Waveform summaries for drawing: per column, the peak level and the share of energy above about
 * 400 Hz (the "tone" that colours the column), both 0..1.
 */
import type { AudioData } from "./audioData.ts";
import type { WaveSummary } from "./fillTypes.ts";
import { peakLevel } from "./renderFill.ts";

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
  return summarizeFrames(buffer, columns, frames);
}

/**
 * The summary of the whole buffer (as `summarizeWave`) where frames from `silentFrom` on are 0 in
 * every channel: the pass stops reading there once the low-pass has settled to 0, since the rest
 * adds nothing to any column.
 */
export function summarizeSounding(
  buffer: AudioData,
  columns: number,
  silentFrom: number,
): WaveSummary {
  return summarizeFrames(buffer, columns, buffer.length, silentFrom);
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

/** The summary of the first `frames` frames; frames from `silentFrom` on are 0. */
function summarizeFrames(
  buffer: AudioData,
  columns: number,
  frames: number,
  silentFrom = frames,
): WaveSummary {
  const dt = 1 / buffer.sampleRate;
  const alpha = dt / (1 / (2 * Math.PI * TONE_SPLIT_HZ) + dt);
  const stats = new ColumnStats(columns);
  if (frames >= columns && buffer.numberOfChannels <= 2) {
    // One channel is its own mean: (x + x) × 0.5 is x exactly.
    const first = buffer.getChannelData(0);
    const second = buffer.getChannelData(buffer.numberOfChannels - 1);
    streamColumns(stats, first, second, frames, Math.max(0, silentFrom), alpha);
  } else {
    const mono = monoMix(buffer, frames);
    arrayColumns(stats, mono, lowPass(mono, alpha), frames);
  }
  return stats.summary();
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
 * Columns of the mean of two channels, mixed and filtered as they are read: with at least one
 * frame per column every frame belongs to exactly one column, in order. Frames from `silentFrom`
 * on are 0: once the low-pass state has also reached 0 they add nothing, and the pass ends.
 */
function streamColumns(
  stats: ColumnStats,
  first: Float32Array,
  second: Float32Array,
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
    if (from >= silentFrom && run[STATE] === 0) break;
    const soundTo = Math.max(from, Math.min(to, silentFrom)) | 0;
    soundingFrames(first, second, from, soundTo, alpha, run);
    silentFrames(soundTo, to, alpha, run);
    stats.set(c, run[PEAK], run[ENERGY], run[LOW_ENERGY]);
  }
}

/**
 * One column's frames from..to − 1 of two channels: sets the column's peak and energies in `run`
 * and moves its low-pass state on. Two frames per step, worked on one after the other: each array
 * is then checked once per two frames. Magnitudes are compared against the peak and the state
 * against the floor: tests on the sign would be branches that audio mispredicts at every other
 * sample.
 */
function soundingFrames(
  first: Float32Array,
  second: Float32Array,
  from: number,
  to: number,
  alpha: number,
  run: Float64Array,
): void {
  let state = run[STATE];
  let peak = 0;
  let energy = 0;
  let lowEnergy = 0;
  for (let n = from; n < to; n = (n + 2) | 0) {
    const mono = (first[n] + second[n]) * 0.5;
    state += alpha * (mono - state);
    // `STATE_FLOOR` written out: the module's constant would be fetched and unboxed every frame.
    if (Math.abs(state) < 1e-150) state = 0;
    const level = Math.abs(mono);
    if (level > peak) peak = level;
    energy += mono * mono;
    lowEnergy += state * state;
    const m = (n + 1) | 0;
    if (m === to) break;
    const nextMono = (first[m] + second[m]) * 0.5;
    state += alpha * (nextMono - state);
    if (Math.abs(state) < 1e-150) state = 0;
    const nextLevel = Math.abs(nextMono);
    if (nextLevel > peak) peak = nextLevel;
    energy += nextMono * nextMono;
    lowEnergy += state * state;
  }
  run[STATE] = state;
  run[PEAK] = peak;
  run[ENERGY] = energy;
  run[LOW_ENERGY] = lowEnergy;
}

/** Silent frames from..to − 1 of a column: only the low-pass state still moves, towards 0. */
function silentFrames(from: number, to: number, alpha: number, run: Float64Array): void {
  let state = run[STATE];
  let lowEnergy = run[LOW_ENERGY];
  for (let n = from; n < to && state !== 0; n++) {
    state -= alpha * state;
    if (Math.abs(state) < STATE_FLOOR) state = 0;
    lowEnergy += state * state;
  }
  run[STATE] = state;
  run[LOW_ENERGY] = lowEnergy;
}

/** Columns of a mixed and filtered signal held in arrays (columns may share frames). */
function arrayColumns(
  stats: ColumnStats,
  mono: Float64Array,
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

/** The mean of the channels over the first `frames` frames, as doubles (sum × 1 ÷ count). */
function monoMix(buffer: AudioData, frames: number): Float64Array {
  const mono = new Float64Array(frames);
  const count = buffer.numberOfChannels;
  for (let c = 0; c < count; c++) {
    const channel = buffer.getChannelData(c);
    for (let n = 0; n < frames; n++) mono[n] += channel[n];
  }
  const share = 1 / count;
  for (let n = 0; n < frames; n++) mono[n] *= share;
  return mono;
}

/** The one-pole RC low-pass of the signal from a state of 0 (y += α (x − y)), tiny states flushed. */
function lowPass(signal: Float64Array, alpha: number): Float64Array {
  const out = new Float64Array(signal.length);
  let state = 0;
  for (let n = 0; n < signal.length; n++) {
    state += alpha * (signal[n] - state);
    if (Math.abs(state) < STATE_FLOOR) state = 0;
    out[n] = state;
  }
  return out;
}
