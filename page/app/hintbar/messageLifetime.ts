/**
 * How long a status-line message lives. An outcome ("Built on this machine…") is news for a few
 * seconds; a state (loading, stretching, recording the fader) lasts exactly as long as the state
 * and needs no timer; an error stays until the next action in the same area clears it (the next
 * load for a load error, the next save for a save error, the next describe for a describe
 * error). What is shown at any moment is still the highest current message (`statusLine`).
 */
import type { Signal } from "@preact/signals";

/** How long an outcome stays on the status line, in milliseconds. */
export const OUTCOME_LIFETIME_MS = 5000;

/** The timers a message lifetime runs on: the window's, or a test's. */
export interface MessageClock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const SYSTEM_CLOCK: MessageClock = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** A message slot whose outcomes end by themselves and whose errors wait to be cleared. */
export class TimedMessage {
  private timer: unknown = null;

  constructor(
    readonly slot: Signal<string | null>,
    private readonly clock: MessageClock = SYSTEM_CLOCK,
  ) {}

  /** An outcome: shown now, gone after `ms` unless another message replaced it first. */
  outcome(text: string, ms = OUTCOME_LIFETIME_MS): void {
    this.set(text);
    this.timer = this.clock.setTimeout(() => {
      this.timer = null;
      if (this.slot.peek() === text) this.slot.value = null;
    }, ms);
  }

  /** An error: shown until `clear` (the next action of its area) or another message. */
  error(text: string): void {
    this.set(text);
  }

  clear(): void {
    this.set(null);
  }

  dispose(): void {
    this.cancel();
  }

  private set(text: string | null): void {
    this.cancel();
    this.slot.value = text;
  }

  private cancel(): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
  }
}
