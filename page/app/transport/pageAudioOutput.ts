/**
 * The page's own audio output, used when the page runs without the native side: one audio
 * context (created at the first audition, resumed before each start), one output gain stage, a
 * looping buffer source for the phrase and a one-shot source for a fill heard alone. There is no
 * arming: starts happen at once. The playhead follows the context's clock.
 */
import type { AudioData } from "../../engine/core/audioData.ts";
import type { PreviewOutput } from "./previewOutput.ts";

export interface PageAudioOutput extends PreviewOutput {
  /** Linear gain of the output stage (the output level drives it). */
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
    source.start(0, offsetSec);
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
      gain = value;
      if (gainStage) gainStage.gain.value = value;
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
