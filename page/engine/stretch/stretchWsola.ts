/**
 * Tempo change by waveform-similarity overlap-add, for material without attacks (pads, drones),
 * where the onset-preserving stretch has nothing to hold on to.
 */
import { SoundTouch } from "soundtouchjs";
import { makeAudioData, type AudioData } from "../core/audioData.ts";

/** A frame range of a buffer: `start` inclusive, `end` exclusive. */
export interface FrameRange {
  start: number;
  end: number;
}

const BLOCK_FRAMES = 8192;
/** The stretcher holds back its last overlap; this much silence after the range flushes it. */
const FLUSH_FRAMES = 8192;

/**
 * Stretches `range` of `audio` (one or two channels) by tempo `q` (> 1 shorter): stereo output of
 * max(1, round(range length ÷ q)) frames at the audio's rate, silent where the stretcher gave less.
 * The stretcher runs with automatic sequence and seek lengths, 8 ms overlap and quick seek, set
 * up for 44100 Hz whatever the real rate.
 */
export function stretchWsola(audio: AudioData, q: number, range?: FrameRange): AudioData {
  const start = range?.start ?? 0;
  const end = range?.end ?? audio.length;
  const frames = Math.max(0, end - start);
  const outFrames = Math.max(1, Math.round(frames / q));
  const left = audio.getChannelData(0);
  const right = audio.getChannelData(Math.min(1, audio.numberOfChannels - 1));

  const stretcher = new SoundTouch();
  stretcher.stretch.setParameters(44100, 0, 0, 8);
  stretcher.stretch.quickSeek = true;
  stretcher.tempo = q;
  stretcher.rate = 1;
  const interleaved = new Float32Array((frames + FLUSH_FRAMES) * 2);
  for (let i = 0; i < frames; i++) {
    interleaved[2 * i] = left[start + i];
    interleaved[2 * i + 1] = right[start + i];
  }
  stretcher.inputBuffer.putSamples(interleaved, 0, frames + FLUSH_FRAMES);
  stretcher.process();

  const outLeft = new Float32Array(outFrames);
  const outRight = new Float32Array(outFrames);
  const block = new Float32Array(BLOCK_FRAMES * 2);
  let written = 0;
  while (written < outFrames) {
    const available = Math.min(BLOCK_FRAMES, stretcher.outputBuffer.frameCount);
    if (available === 0) break;
    stretcher.outputBuffer.extract(block, 0, available);
    stretcher.outputBuffer.receive(available);
    const take = Math.min(available, outFrames - written);
    for (let i = 0; i < take; i++) {
      outLeft[written + i] = block[2 * i];
      outRight[written + i] = block[2 * i + 1];
    }
    written += take;
  }
  return makeAudioData([outLeft, outRight], audio.sampleRate);
}
