import type { AudioData } from "../core/audioData.ts";
import type { SliceStore } from "./sliceBuffers.ts";

/**
 * Parts that the renders of one bar buffer share (a library build): each slice is cut once, and
 * the bar is faded before each fill start once, for every fill that starts there. Parts are keyed
 * by exactly what makes them, so sharing never changes a render.
 */
export interface RenderShare {
  /** Slice audio by exact frames, direction and channel count. */
  readonly slices: SliceStore;
  /** The bar faded out before a fill start (`mixBar`'s frames), by fill start, frames, channels. */
  readonly fadedBars: Map<string, Float32Array[]>;
  /** What the fills' pictures are mixed from and in (see `pictureFill`), made when first needed. */
  picture?: PictureParts;
}

/** An empty share for the renders of one bar buffer. */
export function makeRenderShare(): RenderShare {
  return { slices: new Map(), fadedBars: new Map() };
}

/** What the pictures of one bar's fills are mixed from and in. */
export interface PictureParts {
  /** The mean of the channels a render plays (the first two). */
  readonly mono: AudioData;
  /** Slice audio cut from `mono`. */
  readonly slices: SliceStore;
  /** The channel mixed in: 0 outside the frames from..to − 1 written last. */
  mix: Float32Array;
  from: number;
  to: number;
}
