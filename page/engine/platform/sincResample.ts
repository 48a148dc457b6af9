/**
 * Band-limited resampling by windowed-sinc interpolation (Smith, "Digital Audio Resampling"):
 * 16 zero crossings each side, Blackman window, cutoff at the lower of the two Nyquist rates.
 * Used where no platform rate conversion exists (node).
 */
import { makeAudioData, type AudioData } from "../core/audioData.ts";

const ZERO_CROSSINGS = 16;

/** `buffer` converted to `rateHz`, `frames` long (silence past the source's end). */
export function sincResample(buffer: AudioData, rateHz: number, frames: number): AudioData {
  const step = buffer.sampleRate / rateHz;
  const cutoff = Math.min(1, 1 / step);
  const halfWidth = ZERO_CROSSINGS / cutoff;
  const channels: Float32Array[] = [];
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const input = buffer.getChannelData(c);
    const out = new Float32Array(frames);
    for (let i = 0; i < frames; i++) {
      const center = i * step;
      const first = Math.max(0, Math.ceil(center - halfWidth));
      const last = Math.min(input.length - 1, Math.floor(center + halfWidth));
      let sum = 0;
      for (let k = first; k <= last; k++) {
        const x = k - center;
        sum += input[k] * cutoff * sinc(x * cutoff) * blackman(x / halfWidth);
      }
      out[i] = sum;
    }
    channels.push(out);
  }
  return makeAudioData(channels, rateHz);
}

function sinc(x: number): number {
  if (x === 0) return 1;
  const px = Math.PI * x;
  return Math.sin(px) / px;
}

/** Blackman window over −1..1. */
function blackman(u: number): number {
  if (u <= -1 || u >= 1) return 0;
  const t = Math.PI * (u + 1);
  return 0.42 - 0.5 * Math.cos(t) + 0.08 * Math.cos(2 * t);
}
