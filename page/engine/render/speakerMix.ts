/**
 * The bar as the renderer plays it. The renderer stands in for a Web Audio graph whose output
 * has at most two channels; such a graph mixes a source of more channels down by the speaker
 * rules of the Web Audio API: quad (L, R, SL, SR) gives L = ½(L + SL), R = ½(R + SR); 5.1
 * (L, R, C, LFE, SL, SR) gives L = L + √½(C + SL), R = R + √½(C + SR), the LFE dropped; any
 * other count has no speaker layout and keeps its first two channels (discrete). Mixing is
 * linear, so mixing the bar down once before rendering gives the graph's output.
 */
import { makeAudioData, type AudioData } from "../core/audioData.ts";

const HALF_POWER = Math.SQRT1_2;

const mixedBars = new WeakMap<AudioData, AudioData>();

/** `bar` itself when it has one or two channels, else its two-channel speaker mix (kept per bar). */
export function speakerMix(bar: AudioData): AudioData {
  if (bar.numberOfChannels <= 2) return bar;
  let mixed = mixedBars.get(bar);
  if (!mixed) {
    mixed = makeAudioData(mixChannels(bar), bar.sampleRate);
    mixedBars.set(bar, mixed);
  }
  return mixed;
}

function mixChannels(bar: AudioData): Float32Array[] {
  const at = (c: number) => bar.getChannelData(c);
  switch (bar.numberOfChannels) {
    case 4:
      return [sum([at(0), at(2)], [0.5, 0.5]), sum([at(1), at(3)], [0.5, 0.5])];
    case 6:
      return [
        sum([at(0), at(2), at(4)], [1, HALF_POWER, HALF_POWER]),
        sum([at(1), at(2), at(5)], [1, HALF_POWER, HALF_POWER]),
      ];
    default:
      return [at(0).slice(), at(1).slice()];
  }
}

function sum(sources: Float32Array[], gains: number[]): Float32Array {
  const out = new Float32Array(sources[0].length);
  sources.forEach((source, s) => {
    const gain = gains[s];
    for (let n = 0; n < out.length; n++) out[n] += gain * source[n];
  });
  return out;
}
