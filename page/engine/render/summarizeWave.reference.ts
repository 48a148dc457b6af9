/**
 * The waveform summary as it was before its loops were tuned, kept only for tests: the tuned one
 * must give these results to float rounding.
 */
import type { AudioData } from "../core/audioData.ts";
import type { WaveSummary } from "./fillTypes.ts";
import {
  SILENT_TONE,
  TONE_HIGH_PERCENTILE,
  TONE_LOW_PERCENTILE,
  TONE_SPLIT_HZ,
} from "./summarizeWave.ts";

/**
 * Summary of the buffer's first `seconds` (all of it by default) in `columns` columns: peaks
 * divided by the largest, tones (1 − low-passed energy ÷ energy) spread between their 5th and
 * 95th percentiles. The channels are mixed to their mean; the low-pass is the one-pole RC filter.
 */
export function referenceSummarizeWave(
  buffer: AudioData,
  columns: number,
  seconds?: number,
): WaveSummary {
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
  // Each frame is mixed and filtered once, in order. With fewer frames than columns, columns
  // share frames, so those values are kept for the columns that read a frame again.
  const keep = frames < columns;
  const monoKept = new Float32Array(keep ? frames : 0);
  const lowKept = new Float32Array(keep ? frames : 0);
  let filtered = 0;
  let state = 0;
  const peaks: number[] = [];
  const tone: number[] = [];
  for (let c = 0; c < columns; c++) {
    const from = Math.floor((c * frames) / columns);
    const to = Math.min(frames, Math.max(from + 1, Math.floor(((c + 1) * frames) / columns)));
    let peak = 0;
    let energy = 0;
    let lowEnergy = 0;
    for (let n = from; n < to; n++) {
      let mono: number;
      let low: number;
      if (n === filtered) {
        let sum = 0;
        for (let k = 0; k < channels.length; k++) sum += channels[k][n];
        mono = sum * share;
        low = state += alpha * (mono - state);
        if (keep) {
          monoKept[n] = mono;
          lowKept[n] = low;
        }
        filtered++;
      } else {
        mono = monoKept[n];
        low = lowKept[n];
      }
      peak = Math.max(peak, Math.abs(mono));
      energy += mono * mono;
      lowEnergy += low * low;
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
