/**
 * A built fill's final pass rendered when it is first read. A library build renders every fill
 * of the bar to picture it, yet the page reads the final pass of only the selected and the
 * auditioned ones: keeping all of them would hold about a megabyte of audio per fill. The render
 * is deterministic, so the pass read later is exactly the one the build would have kept, as long
 * as the bar buffer it reads is not changed in between (the page never changes one).
 */
import type { AudioData } from "../core/audioData.ts";

/** The shape of the pass, known without rendering it. */
export interface FinalPassShape {
  sampleRate: number;
  /** Frames. */
  length: number;
  numberOfChannels: number;
}

/**
 * `AudioData` of the given shape whose channels come from `render`, called once, the first time a
 * channel is read. `render` must give a buffer of that shape.
 */
export function finalPassOnRead(shape: FinalPassShape, render: () => AudioData): AudioData {
  const { sampleRate, length, numberOfChannels } = shape;
  let rendered: AudioData | undefined;
  return {
    sampleRate,
    length,
    duration: length / sampleRate,
    numberOfChannels,
    getChannelData(channel: number): Float32Array {
      rendered ??= render();
      return rendered.getChannelData(channel);
    },
  };
}
