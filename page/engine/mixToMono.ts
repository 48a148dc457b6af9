import type { AudioData } from "./audioData.ts";

/** The analysis signal: the sample-by-sample mean of all channels (sum × 1 ÷ channel count). */
export function mixToMono(buffer: AudioData): Float32Array {
  const out = new Float32Array(buffer.length);
  const channelCount = buffer.numberOfChannels;
  for (let c = 0; c < channelCount; c++) {
    const data = buffer.getChannelData(c);
    for (let i = 0; i < out.length; i++) out[i] += data[i];
  }
  const scale = 1 / Math.max(1, channelCount);
  for (let i = 0; i < out.length; i++) out[i] *= scale;
  return out;
}
