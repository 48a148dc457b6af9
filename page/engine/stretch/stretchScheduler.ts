/**
 * When to stretch, and which finished stretch may still be used. The screen hands every new
 * target (loop, ratio, grid tempo) to `retarget`; a target reached through the host's tempo
 * waits until that tempo has held still for `settleMs`, so a tempo ramp ends in one stretch of
 * its final tempo. A target that a newer one replaced is never delivered: its wait is cancelled
 * and its stretch, if already running, is dropped when it ends.
 */
import type { AudioData } from "../core/audioData.ts";
import { needsStretch, type StretchPhase, type StretchResult } from "./stretchLoop.ts";

/** How long the host tempo must hold still before the loop is stretched to it, in ms. */
export const HOST_TEMPO_SETTLE_MS = 250;

/** What the working buffer should be: the loop, the ratio to stretch it by, its grid tempo. */
export interface StretchTarget {
  readonly loop: AudioData;
  readonly ratio: number;
  readonly tempo: number;
}

/** The timers the scheduler waits on: the window's, or a test's. */
export interface SchedulerClock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface StretchSchedulerDeps {
  /** Stretches `loop` by `ratio`, telling `onPhase` who works; never rejects. */
  stretch(
    loop: AudioData,
    ratio: number,
    onPhase: (phase: StretchPhase) => void,
  ): Promise<AudioData>;
  /**
   * A finished buffer for the current target. `isCurrent` stays true until a newer target
   * replaces it, for a caller that puts the buffer in force later (on a bar line).
   */
  deliver(result: StretchResult, isCurrent: () => boolean): void;
  /** What is going on: waiting for the tempo to settle, who is stretching, or nothing (null). */
  progress(state: StretchProgress | null): void;
  clock?: SchedulerClock;
}

/** The state of the pending target, for the status line. */
export interface StretchProgress {
  readonly tempo: number;
  readonly phase: "settling" | StretchPhase;
}

const WINDOW_CLOCK: SchedulerClock = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

function sameTarget(a: StretchTarget | null, b: StretchTarget | null): boolean {
  return !!a && !!b && a.loop === b.loop && a.ratio === b.ratio && a.tempo === b.tempo;
}

export class StretchScheduler {
  private readonly clock: SchedulerClock;
  /** The last target taken: waiting, being stretched, or delivered and not yet in force. */
  private current: StretchTarget | null = null;
  private working = false;
  private generation = 0;
  private timer: unknown = null;

  constructor(private readonly deps: StretchSchedulerDeps) {
    this.clock = deps.clock ?? WINDOW_CLOCK;
  }

  /**
   * A new target; the same as the last one taken changes nothing (until `cancel`). With `settleMs` the
   * work starts only after that long without another target; without it, at once (a target that
   * needs no stretch is then delivered in this same call).
   */
  retarget(target: StretchTarget, settleMs = 0): void {
    if (sameTarget(target, this.current)) return;
    this.cancel();
    this.current = target;
    this.working = true;
    const generation = this.generation;
    if (settleMs > 0) {
      this.deps.progress({ tempo: target.tempo, phase: "settling" });
      this.timer = this.clock.setTimeout(() => {
        this.timer = null;
        this.run(target, generation);
      }, settleMs);
    } else {
      this.run(target, generation);
    }
  }

  /**
   * Forgets the last target (reached, or replaced by the screen): its wait ends, its stretch if
   * running is dropped, and a delivered buffer not yet in force stops being current.
   */
  cancel(): void {
    this.generation++;
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
    if (this.working) this.deps.progress(null);
    this.working = false;
    this.current = null;
  }

  /** Whether a target is waiting or being stretched. */
  get busy(): boolean {
    return this.working;
  }

  private run(target: StretchTarget, generation: number): void {
    const isCurrent = () => generation === this.generation;
    const finish = (audio: AudioData) => {
      if (!isCurrent()) return;
      this.working = false;
      this.deps.progress(null);
      this.deps.deliver({ ...target, audio }, isCurrent);
    };
    if (!needsStretch(target.ratio)) {
      finish(target.loop);
      return;
    }
    void this.deps
      .stretch(target.loop, target.ratio, (phase) => {
        if (isCurrent()) this.deps.progress({ tempo: target.tempo, phase });
      })
      .then(finish);
  }
}
