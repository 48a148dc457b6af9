/**
 * The per-frame loop of the output section, running while the screen exists: it moves the
 * playhead, finds what is heard, lets the output level record and play its lane, sends the gain
 * in force when it changes, measures 2048 frames per channel of what is heard and advances the
 * VU needles and the LED rows. Drawers subscribe with `onFrame` and write their elements
 * directly; nothing here renders components.
 *
 * The loop sleeps (requests no frames) once nothing plays, is armed or heard alone and the meters
 * have come to rest, and wakes on the next change of anything it follows: the transport, the
 * phrase, the fader, the level lane and its keys.
 */
import { effect, type ReadonlySignal } from "@preact/signals";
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
  private started = false;
  /** Stops watching for wake-ups. */
  private unwatch: () => void = () => undefined;

  constructor(private readonly sources: MeterSources) {}

  /**
   * Runs one frame per animation frame until `stop`, sleeping while at rest (see above). The
   * first frame always sends the gain.
   */
  start(): void {
    if (this.started) return;
    this.started = true;
    const { transport, phrase, level } = this.sources;
    this.unwatch = effect(() => {
      void transport.running.value;
      void transport.armed.value;
      void transport.aloneId.value;
      void transport.playheadSec.value;
      void phrase.value;
      void level.position.value;
      void level.held.value;
      void level.lane.value;
      void level.read.value;
      void level.rec.value;
      void level.draw.value;
      this.wake();
    });
  }

  stop(): void {
    this.started = false;
    this.unwatch();
    cancelAnimationFrame(this.request);
    this.request = 0;
  }

  /** Whether a frame is on its way (false while asleep or stopped). */
  get awake(): boolean {
    return this.request !== 0;
  }

  /** Requests a frame when the loop is started and asleep. */
  wake(): void {
    if (!this.started || this.request) return;
    this.request = requestAnimationFrame((nowMs) => {
      this.request = 0;
      this.frame(nowMs);
      if (!this.atRest(nowMs)) this.wake();
      // Asleep: the next frame after a wake-up starts the ballistics afresh.
      else this.lastFrameMs = null;
    });
  }

  /** Calls `listener` after every frame; answers the function that stops it. */
  onFrame(listener: FrameListener): () => void {
    this.listeners.add(listener);
    this.wake();
    return () => this.listeners.delete(listener);
  }

  /**
   * Nothing plays, waits for the bar or is heard alone and the meters rest: another frame would
   * change nothing (the gain in force was applied by the frame just run).
   */
  atRest(nowMs: number): boolean {
    const { transport } = this.sources;
    return (
      !transport.running.peek() &&
      !transport.armed.peek() &&
      transport.aloneId.peek() === null &&
      this.vu.every((needle) => needle.atRest(nowMs)) &&
      this.led.every((row) => row.atRest(nowMs))
    );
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
