import { makeAudioData, type AudioData } from "../core/audioData.ts";

/**
 * Cuts `startSec`..`endSec` out of a take so that it loops without a click: the last c samples
 * are blended (equal-power) with the c samples just before the start, c = min(crossfade, what
 * lies before the start, an eighth of the loop). A loop that starts at the first sample has
 * nothing to blend with and gets 3 ms linear fades at both ends instead.
 */
export function trimLoop(
  buffer: AudioData,
  startSec: number,
  endSec: number,
  crossfadeSec = 0.012,
): AudioData {
  const rate = buffer.sampleRate;
  const o = Math.min(Math.max(0, Math.round(startSec * rate)), Math.max(0, buffer.length - 1));
  const a = Math.min(buffer.length, Math.round(endSec * rate));
  const u = Math.max(1, a - o);
  const c = Math.max(0, Math.min(Math.round(crossfadeSec * rate), o, Math.floor(u / 8)));
  const channels: Float32Array[] = [];
  for (let ch = 0; ch < buffer.numberOfChannels; ch++) {
    const input = buffer.getChannelData(ch);
    const out = new Float32Array(u);
    out.set(input.subarray(o, Math.min(input.length, o + u)));
    if (c > 0) {
      for (let x = 0; x < c; x++) {
        const theta = ((x + 1) / (c + 1)) * (Math.PI / 2);
        const k = u - c + x;
        out[k] = input[o + k] * Math.cos(theta) + input[o - c + x] * Math.sin(theta);
      }
    } else {
      const fade = Math.min(Math.round(0.003 * rate), Math.floor(u / 4));
      for (let b = 0; b < fade; b++) {
        out[b] *= b / fade;
        out[u - 1 - b] *= b / fade;
      }
    }
    channels.push(out);
  }
  return makeAudioData(channels, rate);
}
