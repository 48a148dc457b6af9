/**
 * The audio of a slice, cut from the bar buffer with short fades so that it never clicks, and a
 * per-render cache of it: a generator that plays the same slice many times builds it once.
 */
import type { AudioData } from "../core/audioData.ts";
import type { Slice } from "./fillTypes.ts";

/** Linear fade-in at the slice's start and fade-out at its end (seconds), at most h ÷ 4 each. */
const SLICE_FADE_IN_SEC = 0.002;
const SLICE_FADE_OUT_SEC = 0.012;

/** Channels of a slice's audio, one array per output channel. */
export type SliceAudio = Float32Array[];

/**
 * A slice's audio from the bar buffer: ⌊dur × r⌋ samples from ⌊start × r⌋ (at least one, never
 * past the buffer's end; silent when it starts past the end), reversed when asked, with a 2 ms
 * linear fade-in and a 12 ms linear fade-out applied after reversal.
 * Output channel g reads bar channel min(g, channels − 1).
 */
export function sliceAudio(
  bar: AudioData,
  slice: Slice,
  reverse: boolean,
  channels: number,
): SliceAudio {
  const rate = bar.sampleRate;
  const [first, length] = sliceFrames(bar, slice);
  const fadeIn = Math.min(Math.floor(SLICE_FADE_IN_SEC * rate), Math.floor(length / 4));
  const fadeOut = Math.min(Math.floor(SLICE_FADE_OUT_SEC * rate), Math.floor(length / 4));
  return Array.from({ length: channels }, (_, g) => {
    const source = bar.getChannelData(Math.min(g, bar.numberOfChannels - 1));
    const out = new Float32Array(length);
    out.set(source.subarray(first, first + length));
    if (reverse) out.reverse();
    for (let w = 0; w < fadeIn; w++) out[w] *= w / fadeIn;
    for (let w = 0; w < fadeOut; w++) out[length - 1 - w] *= w / fadeOut;
    return out;
  });
}

/** The first frame and the frame count a slice's audio is cut from. */
function sliceFrames(bar: AudioData, slice: Slice): [number, number] {
  const first = Math.max(0, Math.floor(slice.start * bar.sampleRate));
  return [first, Math.max(1, Math.min(Math.floor(slice.dur * bar.sampleRate), bar.length - first))];
}

/** Cache key of a slice's audio: start and length to 5 decimals and the direction. */
export function sliceKey(slice: Slice, reverse: boolean): string {
  return `${slice.start.toFixed(5)}:${slice.dur.toFixed(5)}:${reverse}`;
}

/**
 * Slice audio kept across the renders of one bar buffer (a library build), keyed by the exact
 * frames, direction and channel count, so that sharing it never changes a render.
 */
export type SliceStore = Map<string, SliceAudio>;

/**
 * A cache of slice audio for one render of one bar buffer, drawing on `store` (which outlives
 * the render when given) for audio another render already cut.
 */
export function makeSliceCache(
  bar: AudioData,
  channels: number,
  store: SliceStore = new Map(),
): (slice: Slice, reverse: boolean) => SliceAudio {
  const cache = new Map<string, SliceAudio>();
  return (slice, reverse) => {
    const key = sliceKey(slice, reverse);
    let audio = cache.get(key);
    if (!audio) {
      const [first, length] = sliceFrames(bar, slice);
      const exactKey = `${first}:${length}:${reverse}:${channels}`;
      audio = store.get(exactKey) ?? sliceAudio(bar, slice, reverse, channels);
      store.set(exactKey, audio);
      cache.set(key, audio);
    }
    return audio;
  };
}
