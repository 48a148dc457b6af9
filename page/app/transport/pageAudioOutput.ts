/**
 * The page's own audio output, used when the page runs without the native side: one audio
 * context (created at the first audition, resumed before each start), one output gain stage, a
 * looping buffer source for the phrase and a one-shot source for a fill heard alone. There is no
 * arming: starts happen at once. The playhead follows the context's clock.
 *
 * The output stage is created with the gain in force; later changes glide to the new gain with a
 * 10 ms time constant, so fader moves and automation never click.
 */
import type { AudioData } from "../../engine/core/audioData.ts";
import type { PreviewOutput } from "./previewOutput.ts";

/** Time constant of the output stage's glide to a new gain, seconds. */
export const GAIN_GLIDE_SEC = 0.01;

export interface PageAudioOutput extends PreviewOutput {
  /** Linear gain of the output stage (the output level drives it); not negative. */
  setGain(gain: number): void;
  /** Stops everything and closes the context (the screen is leaving). */
  close(): void;
}

export function pageAudioOutput(): PageAudioOutput {
  let context: AudioContext | null = null;
  let gainStage: GainNode | null = null;
  let gain = 1;
  let phrase: { audio: AudioData; loopEndSec: number } | null = null;
  // Platform buffers of the last phrase and shot, made once per engine buffer.
  const converted = new WeakMap<AudioData, AudioBuffer>();
  let phraseSource: AudioBufferSourceNode | null = null;
  let shotSource: AudioBufferSourceNode | null = null;

  const ready = (): { context: AudioContext; out: GainNode } => {
    if (!context || !gainStage) {
      context = new AudioContext();
      gainStage = context.createGain();
      gainStage.gain.value = gain;
      gainStage.connect(context.destination);
    }
    if (context.state === "suspended") void context.resume().catch(() => undefined);
    return { context, out: gainStage };
  };

  const platformBuffer = (ctx: AudioContext, audio: AudioData): AudioBuffer => {
    if (audio instanceof AudioBuffer) return audio;
    let buffer = converted.get(audio);
    if (!buffer) {
      buffer = ctx.createBuffer(audio.numberOfChannels, audio.length, audio.sampleRate);
      for (let c = 0; c < audio.numberOfChannels; c++)
        buffer.copyToChannel(audio.getChannelData(c) as Float32Array<ArrayBuffer>, c);
      converted.set(audio, buffer);
    }
    return buffer;
  };

  const stopSource = (source: AudioBufferSourceNode | null) => {
    if (!source) return;
    source.onended = null;
    try {
      source.stop();
    } catch {
      // Never started or already stopped.
    }
    source.disconnect();
  };

  const stopPhrase = () => {
    stopSource(phraseSource);
    phraseSource = null;
  };

  const stopShot = () => {
    stopSource(shotSource);
    shotSource = null;
  };

  const play = (offsetSec: number) => {
    stopPhrase();
    if (!phrase) return;
    const { context: ctx, out } = ready();
    const source = ctx.createBufferSource();
    source.buffer = platformBuffer(ctx, phrase.audio);
    source.loop = true;
    source.loopStart = 0;
    source.loopEnd = phrase.loopEndSec;
    source.connect(out);
    source.start(0, positionInLoop(offsetSec, phrase.loopEndSec));
    phraseSource = source;
  };

  return {
    canArm: false,
    now: () => context?.currentTime ?? 0,
    load(audio, loopEndSec) {
      phrase = { audio, loopEndSec };
    },
    play,
    arm: play,
    stop: stopPhrase,
    shot(audio, fromSec, ended) {
      stopPhrase();
      stopShot();
      const { context: ctx, out } = ready();
      const source = ctx.createBufferSource();
      source.buffer = platformBuffer(ctx, audio);
      source.connect(out);
      source.onended = () => {
        if (shotSource === source) shotSource = null;
        ended();
      };
      source.start(0, Math.max(0, fromSec));
      shotSource = source;
    },
    stopShot,
    setGain(value) {
      gain = Number.isFinite(value) ? Math.max(0, value) : 0;
      if (context && gainStage)
        gainStage.gain.setTargetAtTime(gain, context.currentTime, GAIN_GLIDE_SEC);
    },
    close() {
      stopPhrase();
      stopShot();
      void context?.close().catch(() => undefined);
      context = null;
      gainStage = null;
    },
  };
}

/** `offsetSec` taken modulo the loop's length, never negative (0 for a loop without length). */
export function positionInLoop(offsetSec: number, loopSec: number): number {
  if (!(loopSec > 0) || !Number.isFinite(offsetSec)) return 0;
  const r = offsetSec % loopSec;
  return r < 0 ? r + loopSec : r;
}
