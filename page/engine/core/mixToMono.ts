import type { AudioData } from "./audioData.ts";

/**
 * The analysis signal: the sample-by-sample mean of all channels (sum × 1 ÷ channel count) over
 * the first `frames` frames (all of them by default).
 */
export function mixToMono(buffer: AudioData, frames = buffer.length): Float32Array {
  const out = new Float32Array(Math.max(0, Math.min(buffer.length, frames)));
  const channelCount = buffer.numberOfChannels;
  const scale = 1 / Math.max(1, channelCount);
  const channels = Array.from({ length: channelCount }, (_, c) => buffer.getChannelData(c));
  // One pass; the sum is rounded to 32 bits at each step, as a sum kept in the output would be.
  if (channelCount === 2) {
    const [left, right] = channels;
    for (let i = 0; i < out.length; i++) out[i] = Math.fround(0 + left[i] + right[i]) * scale;
    return out;
  }
  for (let i = 0; i < out.length; i++) {
    let sum = 0;
    for (let c = 0; c < channelCount; c++) sum = Math.fround(sum + channels[c][i]);
    out[i] = sum * scale;
  }
  return out;
}
