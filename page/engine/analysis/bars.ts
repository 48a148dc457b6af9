/**
 * Bars of the working buffer: every bar is four beats, 240 ÷ tempo seconds. The first bar works
 * on the whole buffer; later bars are cut out of it.
 */
import { makeAudioData, type AudioData } from "../core/audioData.ts";

export function barLengthSec(bpm: number): number {
  return 240 / bpm;
}

/** max(1, round(duration ÷ bar length)): 1.4 bars count 1, 1.5 count 2. */
export function barCount(durationSec: number, barSec: number): number {
  return Math.max(1, Math.round(durationSec / barSec));
}

/**
 * The buffer a bar is analysed and rendered from: the whole working buffer for the first bar,
 * else samples ⌊start × rate⌋ .. max(that + 1, min(length, ⌈end × rate⌉)) of every channel.
 * `chosenBar` is clamped to the bars the buffer holds.
 */
export function barBuffer(working: AudioData, chosenBar: number, barSec: number): AudioData {
  const bar = Math.min(Math.max(0, Math.floor(chosenBar)), barCount(working.duration, barSec) - 1);
  if (bar === 0) return working;
  const rate = working.sampleRate;
  const endSec = Math.min((bar + 1) * barSec, working.duration);
  const from = Math.min(Math.floor(bar * barSec * rate), working.length - 1);
  const to = Math.max(from + 1, Math.min(working.length, Math.ceil(endSec * rate)));
  const channels = Array.from({ length: working.numberOfChannels }, (_, c) =>
    working.getChannelData(c).slice(from, to),
  );
  return makeAudioData(channels, rate);
}
