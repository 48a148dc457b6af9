/**
 * Shared by every stage: the audio buffer type, hits and voices, base64 and byte chunks.
 *
 * The buffer type the engine works on. A Web Audio `AudioBuffer` satisfies it, so the page hands
 * platform buffers straight in; in node the engine builds its own with `makeAudioData`.
 * Samples are 32-bit floats with full scale ±1, one array per channel.
 */
export interface AudioData {
  readonly sampleRate: number;
  /** Length in sample frames. */
  readonly length: number;
  /** Length in seconds: length ÷ sampleRate. */
  readonly duration: number;
  readonly numberOfChannels: number;
  getChannelData(channel: number): Float32Array;
}

/** Wraps per-channel sample arrays (kept, not copied) as `AudioData`; all must be one length. */
export function makeAudioData(channels: Float32Array[], sampleRate: number): AudioData {
  if (channels.length === 0) throw new Error("audio needs at least one channel");
  const length = channels[0].length;
  if (channels.some((c) => c.length !== length)) throw new Error("channels differ in length");
  return {
    sampleRate,
    length,
    duration: length / sampleRate,
    numberOfChannels: channels.length,
    getChannelData(channel: number): Float32Array {
      const data = channels[channel];
      if (!data) throw new RangeError(`no channel ${channel}`);
      return data;
    },
  };
}

/** A silent buffer of the given shape. */
export function makeSilence(
  numberOfChannels: number,
  length: number,
  sampleRate: number,
): AudioData {
  const channels = Array.from({ length: numberOfChannels }, () => new Float32Array(length));
  return makeAudioData(channels, sampleRate);
}

/** Every channel of a buffer as its own array (the arrays are the buffer's own, not copies). */
export function channelsOf(audio: AudioData): Float32Array[] {
  return Array.from({ length: audio.numberOfChannels }, (_, c) => audio.getChannelData(c));
}

/**
 * Replaces every NaN and infinite sample of every channel by 0, in place, and answers the same
 * buffer. Decoded audio passes through this where it enters the engine: one such sample would
 * otherwise make the analysis's normalisations NaN (no hits at all) or zero its peak scaling.
 */
export function zeroNonFinite<T extends AudioData>(audio: T): T {
  for (let c = 0; c < audio.numberOfChannels; c++) {
    const data = audio.getChannelData(c);
    for (let i = 0; i < data.length; i++) {
      const v = data[i];
      // v − v is 0 for every finite value and NaN for NaN and ±∞.
      if (v - v !== 0) data[i] = 0;
    }
  }
  return audio;
}
