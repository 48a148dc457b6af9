/**
 * The two-bar phrase the user auditions and exports: the bar once (pass 1), then the rendered
 * bar-with-fill (pass 2), each copy faded at its cuts with lengths chosen from its own audio.
 */
import { addScaled } from "./addScaled.ts";
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import { fadeInLength, fadeOutLength } from "./cutFades.ts";
import type { FillRender } from "./fillTypes.ts";
import { holdPeak } from "./peakLevel.ts";
import { markFirst } from "../core/stageMarks.ts";
import { speakerMix } from "./speakerMix.ts";

/** On a cut bar, pass 1 rings this far past its playable end into pass 2. */
const PASS_ONE_RING_SEC = 0.12;
/** Channels of every phrase: a mono loop fills both. */
const PHRASE_CHANNELS = 2;

/** Frames ⌊from × r⌋ .. max(that + 1, min(length, ⌈to × r⌉)) − 1 of a cut: [first, end). */
function cutRange(buffer: AudioData, fromSec: number, toSec: number): [number, number] {
  const rate = buffer.sampleRate;
  const first = Math.max(0, Math.floor(fromSec * rate));
  return [first, Math.max(first + 1, Math.min(buffer.length, Math.ceil(toSec * rate)))];
}

/**
 * A copy of frames ⌊from × r⌋ .. max(that + 1, min(length, ⌈to × r⌉)) − 1 of every channel.
 * Frames past the source's end (a cut starting beyond it) are silent.
 */
export function cutBuffer(buffer: AudioData, fromSec: number, toSec: number): AudioData {
  const [first, end] = cutRange(buffer, fromSec, toSec);
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) => {
    const out = new Float32Array(end - first);
    out.set(buffer.getChannelData(c).subarray(first, end));
    return out;
  });
  return makeAudioData(channels, buffer.sampleRate);
}

/**
 * The frames `cutBuffer` would copy, as views of the buffer's own arrays when they lie inside it
 * (a copy otherwise). For reading only: writing to it writes to the buffer.
 */
export function cutView(buffer: AudioData, fromSec: number, toSec: number): AudioData {
  const [first, end] = cutRange(buffer, fromSec, toSec);
  if (end > buffer.length) return cutBuffer(buffer, fromSec, toSec);
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) =>
    buffer.getChannelData(c).subarray(first, end),
  );
  return makeAudioData(channels, buffer.sampleRate);
}

/**
 * Adds `count` frames of `source` at `at` into `out`, faded in and out with raised-cosine fades
 * whose lengths come from the source channel itself (at most half the copy each). Frames of `out`
 * from `clearFrom` on hold nothing yet.
 */
function addFaded(
  out: Float32Array,
  source: Float32Array,
  at: number,
  count: number,
  rate: number,
  clearFrom: number,
): void {
  if (count <= 0) return;
  const fadeIn = Math.min(Math.round(fadeInLength(source, rate) * rate), Math.floor(count / 2));
  const fadeOut = Math.min(
    Math.round(fadeOutLength(source, count, rate) * rate),
    Math.floor(count / 2),
  );
  // The fades never overlap: each is at most half the copy.
  for (let m = 0; m < fadeIn; m++) {
    out[at + m] += source[m] * (0.5 - 0.5 * Math.cos((Math.PI * m) / fadeIn));
  }
  // The middle unfaded: × 1 is exact, so these are the plain sums.
  const fadeOutFrom = count - fadeOut;
  const addTo = Math.min(at + fadeOutFrom, Math.max(at + fadeIn, clearFrom));
  addScaled(out, source, at + fadeIn, addTo, -at, 1, false);
  addScaled(out, source, addTo, at + fadeOutFrom, -at, 1, true);
  for (let m = fadeOutFrom; m < count; m++) {
    out[at + m] += source[m] * (0.5 - 0.5 * Math.cos((Math.PI * (count - 1 - m)) / fadeOut));
  }
}

/**
 * The phrase of `totalSec`: the bar up to `unitPlayable` (plus a 0.12 s ring on a cut bar), then
 * `final` from the bar line, its tail beyond the phrase dropped; stereo, peak held at 0.99.
 */
export function assemblePhrase(bar: AudioData, final: AudioData, plan: FillRender): AudioData {
  markFirst("phrase-start");
  bar = speakerMix(bar);
  const rate = bar.sampleRate;
  const length = Math.round(plan.totalSec * rate);
  const ring = plan.truncated ? 0 : Math.round(PASS_ONE_RING_SEC * rate);
  const passOneCount = Math.min(bar.length, Math.round(plan.unitPlayable * rate) + ring, length);
  const passTwoAt = Math.round(plan.unitSec * rate);
  const passTwoCount = Math.min(final.length, length - passTwoAt);
  const channels = Array.from({ length: PHRASE_CHANNELS }, (_, g) => {
    const out = new Float32Array(length);
    const barChannel = bar.getChannelData(Math.min(g, bar.numberOfChannels - 1));
    const finalChannel = final.getChannelData(Math.min(g, final.numberOfChannels - 1));
    addFaded(out, barChannel, 0, passOneCount, rate, 0);
    addFaded(out, finalChannel, passTwoAt, passTwoCount, rate, Math.max(0, passOneCount));
    return out;
  });
  holdPeak(channels, 0);
  markFirst("phrase-end");
  return makeAudioData(channels, rate);
}
