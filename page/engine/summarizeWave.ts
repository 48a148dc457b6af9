/**
 * Waveform summaries for drawing: per column, the peak level and the share of energy above about
 * 400 Hz (the "tone" that colours the column), both 0..1.
 */
import type { AudioData } from "./audioData.ts";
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
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) =>
    buffer.getChannelData(c),
  );
  const share = 1 / channels.length;
  const dt = 1 / rate;
  const alpha = dt / (1 / (2 * Math.PI * TONE_SPLIT_HZ) + dt);
  // Mono mix and low-pass are made once per frame, as the columns first reach it (columns share
  // frames when there are fewer frames than columns).
  const mono = new Float32Array(frames);
  const low = new Float32Array(frames);
  let filtered = 0;
  let state = 0;
  const peaks: number[] = [];
  const tone: number[] = [];
  for (let c = 0; c < columns; c++) {
    const from = Math.floor((c * frames) / columns);
    const to = Math.min(frames, Math.max(from + 1, Math.floor(((c + 1) * frames) / columns)));
    for (; filtered < to; filtered++) {
      let sum = 0;
      for (let k = 0; k < channels.length; k++) sum += channels[k][filtered];
      const m = (mono[filtered] = sum * share);
      state += alpha * (m - state);
      low[filtered] = state;
    }
    let peak = 0;
    let energy = 0;
    let lowEnergy = 0;
    for (let n = from; n < to; n++) {
      const m = mono[n];
      const l = low[n];
      if (m > peak) peak = m;
      else if (-m > peak) peak = -m;
      energy += m * m;
      lowEnergy += l * l;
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
