/**
 * The per-frame loop of the output section, running while the screen exists: it moves the
 * playhead, finds what is heard, lets the output level record and play its lane, sends the gain
 * in force when it changes, measures 2048 frames per channel of what is heard and advances the
 * VU needles and the LED rows. Drawers subscribe with `onFrame` and write their elements
 * directly; nothing here renders components.
 */
import type { ReadonlySignal } from "@preact/signals";
import type { FillRender } from "../../engine/render/fillTypes.ts";
import type { CurrentPhrase } from "../store/screenStore.ts";
import type { PreviewTransport } from "../transport/previewTransport.ts";
import { LedChannel, measureWindow, VuNeedle } from "./meterBallistics.ts";
import type { OutputLevel } from "./outputLevel.ts";
import { whatIsHeard, type HearingInputs } from "./whatIsHeard.ts";

/** The gain is sent again only when it moves by more than this. */
export const GAIN_RESEND = 0.0001;
/** The longest step the ballistics take, seconds (after a stall the meters do not jump). */
export const MAX_FRAME_SEC = 0.05;

export interface MeterSources {
  readonly transport: PreviewTransport;
  readonly phrase: ReadonlySignal<CurrentPhrase | null>;
  /** The plan of the fill with that id (its place in the phrase), or null when not known. */
  readonly fillPlan: (id: string) => FillRender | null;
  readonly level: OutputLevel;
  /** Applies the gain in force: "previewGain" to the native voice, or the page's own stage. */
  readonly applyGain: (gain: number) => void;
}

export type FrameListener = (loop: MeterLoop) => void;

export class MeterLoop {
  /** The two VU needles and LED rows, left and right. */
  readonly vu: readonly [VuNeedle, VuNeedle] = [new VuNeedle(), new VuNeedle()];
  readonly led: readonly [LedChannel, LedChannel] = [new LedChannel(), new LedChannel()];
  /** The clock of the latest frame, milliseconds. */
  nowMs = 0;
  /** The gain in force at the latest frame. */
  gain = 1;

  private readonly listeners = new Set<FrameListener>();
  private lastFrameMs: number | null = null;
  private sentGain: number | null = null;
  private request = 0;

  constructor(private readonly sources: MeterSources) {}

  /** Runs one frame per animation frame until `stop`. The first frame always sends the gain. */
  start(): void {
    if (this.request) return;
    const step = (nowMs: number) => {
      this.request = requestAnimationFrame(step);
      this.frame(nowMs);
    };
    this.request = requestAnimationFrame(step);
  }

  stop(): void {
    cancelAnimationFrame(this.request);
    this.request = 0;
  }

  /** Calls `listener` after every frame; answers the function that stops it. */
  onFrame(listener: FrameListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** One frame at `nowMs` (the animation frame's clock). */
  frame(nowMs: number): void {
    const { transport, level } = this.sources;
    const dt =
      this.lastFrameMs === null
        ? 0
        : Math.min(MAX_FRAME_SEC, Math.max(0, (nowMs - this.lastFrameMs) / 1000));
    this.lastFrameMs = nowMs;
    this.nowMs = nowMs;

    transport.tick();
    const heard = whatIsHeard(this.hearingInputs());
    const gain = level.frame(heard.fraction, transport.running.peek());
    this.gain = gain;
    if (this.sentGain === null || Math.abs(gain - this.sentGain) > GAIN_RESEND) {
      this.sentGain = gain;
      this.sources.applyGain(gain);
    }

    const audio = heard.audio;
    const channels = audio
      ? [audio.getChannelData(0), audio.getChannelData(Math.min(1, audio.numberOfChannels - 1))]
      : [];
    for (let c = 0; c < 2; c++) {
      const { rms, peak } = audio ? measureWindow(channels, c, heard.frame) : { rms: 0, peak: 0 };
      this.vu[c].step(rms * gain, peak * gain, dt, nowMs);
      this.led[c].step(peak * gain, dt, nowMs);
    }
    for (const listener of this.listeners) listener(this);
  }

  private hearingInputs(): HearingInputs {
    const { transport, phrase, fillPlan } = this.sources;
    const current = phrase.peek();
    const alone = transport.aloneShot();
    const plan = alone ? fillPlan(alone.shot.id) : null;
    return {
      alone: alone && {
        final: alone.shot.final,
        fillStartSec: alone.shot.fillStartSec,
        elapsedSec: alone.elapsedSec,
        plan,
      },
      running: transport.running.peek(),
      playheadSec: transport.playheadSec.peek(),
      phrase: current && { audio: current.audio, totalSec: current.totalSec },
    };
  }
}
