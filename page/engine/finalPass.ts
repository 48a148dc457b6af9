/**
 * A built fill's final pass kept as its parts until it is read: the bar faded before the fill
 * (one array shared by every fill of the bar that starts there), the frames the fill changes, and
 * the scale that holds its peak. A library build renders every fill on the bar, yet the page reads
 * the final pass of only the selected and the auditioned ones: the others never take the memory
 * of a whole pass.
 */
import type { AudioData } from "./audioData.ts";
import { scaleToCeiling } from "./renderFill.ts";

export interface FinalPassParts {
  sampleRate: number;
  /** Frames of the whole pass. */
  length: number;
  /** The pass's frames 0..`partFrom` − 1 (and possibly more), one array per channel; may be empty. */
  fadedBar: Float32Array[];
  /** The frame `part` starts at. */
  partFrom: number;
  /** Frames `partFrom`.. of the mix before its peak is held, up to its last sounding frame. */
  part: Float32Array[];
  /** The held region starts at this frame (≥ `partFrom`); its peak over every channel. */
  holdFrom: number;
  peak: number;
}

/**
 * The final pass as `AudioData` whose channels are assembled the first time one is read: the
 * faded bar, then the part, held from `holdFrom` on, then silence. Reading it gives exactly the
 * buffer the renderer would have built whole.
 */
export function finalPassOf(parts: FinalPassParts): AudioData {
  const { sampleRate, length } = parts;
  let channels: Float32Array[] | undefined;
  return {
    sampleRate,
    length,
    duration: length / sampleRate,
    numberOfChannels: parts.part.length,
    getChannelData(channel: number): Float32Array {
      channels ??= parts.part.map((_, c) => assembleChannel(parts, c));
      const data = channels[channel];
      if (!data) throw new RangeError(`no channel ${channel}`);
      return data;
    },
  };
}

function assembleChannel(parts: FinalPassParts, c: number): Float32Array {
  const { partFrom } = parts;
  const out = new Float32Array(parts.length);
  if (parts.fadedBar.length > 0) out.set(parts.fadedBar[c].subarray(0, partFrom));
  const part = parts.part[c];
  out.set(part, partFrom);
  scaleToCeiling([out], parts.peak, parts.holdFrom, partFrom + part.length);
  return out;
}
