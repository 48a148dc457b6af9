/**
 * The describe form's progress bar: a state ("spec" while the fill is being written, "render"
 * while it is played on the loop, "done") and a value 0..100 that creeps towards the state's
 * target so the bar keeps moving while nothing can be measured. Every 120 ms the value advances
 * by 4.5 % of the distance left; "done" jumps to 100 and clears itself 700 ms later. The value
 * never moves backwards while a state is set.
 */
import { batch, signal } from "@preact/signals";

export type ProgressState = "spec" | "render" | "done";

export const PROGRESS_TICK_MS = 120;
export const PROGRESS_STEP = 0.045;
export const PROGRESS_HIDE_MS = 700;

/** Where each creeping state starts at least, and what it moves towards. */
const STAGES: Readonly<Record<"spec" | "render", { floor: number; target: number }>> = {
  spec: { floor: 4, target: 78 },
  render: { floor: 78, target: 96 },
};

/** The status line's text for each state. */
export const PROGRESS_TEXTS: Readonly<Record<ProgressState, string>> = {
  spec: "Writing the rhythm…",
  render: "Playing it on your loop…",
  done: "Done — it's on the phrase.",
};

export class DescribeProgress {
  /** None, or the current state. */
  readonly state = signal<ProgressState | null>(null);
  /** 0..100; 0 with no state. */
  readonly value = signal(0);

  private ticker: ReturnType<typeof setInterval> | undefined;
  private hider: ReturnType<typeof setTimeout> | undefined;
  private target = 0;

  /** `onCleared` hears every end of a progress (after "done" or by `clear`). */
  constructor(private readonly onCleared: (after: ProgressState) => void = () => undefined) {}

  /** Enters "spec" or "render": the value jumps up to the state's floor and creeps on. */
  enter(state: "spec" | "render"): void {
    this.stopTimers();
    const stage = STAGES[state];
    this.target = stage.target;
    batch(() => {
      this.state.value = state;
      this.value.value = Math.max(this.value.peek(), stage.floor);
    });
    this.ticker = setInterval(() => this.tick(), PROGRESS_TICK_MS);
  }

  /** The fill is on the phrase: full bar, hidden 700 ms later. */
  done(): void {
    this.stopTimers();
    batch(() => {
      this.state.value = "done";
      this.value.value = 100;
    });
    this.hider = setTimeout(() => this.clear(), PROGRESS_HIDE_MS);
  }

  /** No progress any more: the bar hides and returns to 0. */
  clear(): void {
    this.stopTimers();
    const was = this.state.peek();
    batch(() => {
      this.state.value = null;
      this.value.value = 0;
    });
    if (was) this.onCleared(was);
  }

  /** Stops the timers; the state stays as it is (the screen is going away). */
  dispose(): void {
    this.stopTimers();
  }

  private tick(): void {
    const value = this.value.peek();
    this.value.value = value + (this.target - value) * PROGRESS_STEP;
  }

  private stopTimers(): void {
    clearInterval(this.ticker);
    clearTimeout(this.hider);
    this.ticker = undefined;
    this.hider = undefined;
  }
}
