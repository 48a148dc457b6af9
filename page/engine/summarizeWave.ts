/**
 * Waveform summaries for drawing: per column, the peak level and the share of energy above about
 * 400 Hz (the "tone" that colours the column), both 0..1.
 */
import type { AudioData } from "./audioData.ts";
import { rcLowPass } from "./cutFades.ts";
import type { WaveSummary } from "./fillTypes.ts";

const TONE_SPLIT_HZ = 400;
/** Tones are spread between these percentiles of the columns. */
const TONE_LOW_PERCENTILE = 0.05;
const TONE_HIGH_PERCENTILE = 0.95;
/** Tone of a silent column. */
const SILENT_TONE = 0.5;

/** Columns the pads draw of a fill, and the phrase display of the phrase. */
export const FILL_WAVE_COLUMNS = 64;
export const PHRASE_WAVE_COLUMNS = 560;

/** The mean of every channel over the first `frames` frames. */
function monoMix(buffer: AudioData, frames: number): Float32Array {
  const mono = new Float32Array(frames);
  const channels = buffer.numberOfChannels;
  for (let c = 0; c < channels; c++) {
    const samples = buffer.getChannelData(c);
    for (let n = 0; n < frames; n++) mono[n] += samples[n];
  }
  for (let n = 0; n < frames; n++) mono[n] /= channels;
  return mono;
}

/**
 * Summary of the buffer's first `seconds` (all of it by default) in `columns` columns: peaks
 * divided by the largest, tones (1 − low-passed energy ÷ energy) spread between their 5th and
 * 95th percentiles.
 */
export function summarizeWave(buffer: AudioData, columns: number, seconds?: number): WaveSummary {
  const frames =
    seconds === undefined
      ? buffer.length
      : Math.max(0, Math.min(buffer.length, Math.round(seconds * buffer.sampleRate)));
  const mono = monoMix(buffer, frames);
  const low = rcLowPass(mono, TONE_SPLIT_HZ, buffer.sampleRate);
  const peaks: number[] = [];
  const tone: number[] = [];
  for (let c = 0; c < columns; c++) {
    const from = Math.floor((c * frames) / columns);
    const to = Math.min(frames, Math.max(from + 1, Math.floor(((c + 1) * frames) / columns)));
    let peak = 0;
    let energy = 0;
    let lowEnergy = 0;
    for (let n = from; n < to; n++) {
      peak = Math.max(peak, Math.abs(mono[n]));
      energy += mono[n] * mono[n];
      lowEnergy += low[n] * low[n];
    }
    peaks.push(peak);
    tone.push(energy > 0 ? Math.min(1, Math.max(0, 1 - lowEnergy / energy)) : SILENT_TONE);
  }
  const largest = Math.max(0, ...peaks);
  const sorted = [...tone].sort((a, b) => a - b);
  const toneLow = sorted[Math.floor(TONE_LOW_PERCENTILE * columns)];
  const toneHigh = sorted[Math.floor(TONE_HIGH_PERCENTILE * columns)];
  return {
    peaks: largest > 0 ? peaks.map((peak) => peak / largest) : peaks,
    tone: tone.map((t) =>
      Math.min(1, Math.max(0, (t - toneLow) / Math.max(1e-6, toneHigh - toneLow))),
    ),
  };
}
