/**
 * The audition transport: keeps the preview voice loaded with the current phrase, starts it at a
 * position (armed to the host's next bar while the host plays), stops it, keeps the playhead,
 * and plays a fill alone. State is held in signals; the screen reads them, nothing else writes.
 */
import { batch, signal } from "@preact/signals";
import type { AudioData } from "../../engine/core/audioData.ts";
import type { PreviewOutput } from "./previewOutput.ts";

/**
 * A position this little past a bar line (seconds) counts as on it: clock arithmetic puts a start
 * meant for the bar line a hair past it.
 */
export const BAR_LINE_HAIR_SEC = 1e-6;

/** The phrase the voice holds: its audio, length and bar in seconds. */
export interface TransportPhrase {
  readonly audio: AudioData;
  readonly totalSec: number;
  /**
   * Seconds of one bar; the phrase is a whole number of them, its bar lines at multiples of it.
   * Absent: the whole phrase counts as one bar.
   */
  readonly barSec?: number;
}

/** A fill heard alone: its id, final-pass audio and the fill's start inside it. */
export interface FillShot {
  readonly id: string;
  readonly final: AudioData;
  readonly fillStartSec: number;
}

export class PreviewTransport {
  readonly running = signal(false);
  readonly armed = signal(false);
  /** Seconds into the phrase: where the next start begins, and while running where it plays. */
  readonly playheadSec = signal(0);
  /** The fill heard alone, until its one-shot ends. */
  readonly aloneId = signal<string | null>(null);

  private phrase: TransportPhrase | null = null;
  /** Length of the last phrase loaded: the voice keeps looping it while no new phrase exists. */
  private loopSec = 0;
  /** Output clock minus the phrase position at the start: the playhead is now − base. */
  private baseSec = 0;
  private armedOffsetSec = 0;
  /** The fill heard alone and the output clock when it started. */
  private alone: { shot: FillShot; startSec: number } | null = null;

  /**
   * `output` answers the output to use at this moment; `hostPlaying` whether the host's
   * transport runs (a start then arms where the output can).
   */
  constructor(
    private readonly output: () => PreviewOutput,
    private readonly hostPlaying: () => boolean,
  ) {}

  get hasPhrase(): boolean {
    return this.phrase !== null;
  }

  /** Seconds of one bar of the phrase held (its whole length unless told); 0 without one. */
  get barSec(): number {
    const phrase = this.phrase;
    if (!phrase) return 0;
    return phrase.barSec !== undefined && phrase.barSec > 0 ? phrase.barSec : phrase.totalSec;
  }

  /**
   * A new phrase (or none while a stretch or build is pending). The voice is loaded first; while
   * running or armed the audition then starts again at the current playhead, so switching fills
   * keeps the transport position. `timeScale` maps the old phrase's seconds onto the new one's
   * (old tempo ÷ new tempo for the same phrase at a new tempo, so the musical position stays).
   *
   * A running audition carried on by arming (the host plays) starts at the new phrase's next bar
   * line: the voice drops in on the host's next bar line, where the playing phrase's next bar
   * line falls, so any other offset would put the phrase out of phase with the host's bars. An
   * armed start keeps the offset it was given.
   */
  setPhrase(phrase: TransportPhrase | null, timeScale = 1): void {
    // Where the old phrase is now; the start below takes it modulo the new phrase's length.
    const positionSec = this.currentPositionSec() * timeScale;
    const running = this.running.peek();
    this.phrase = phrase;
    if (!phrase) return;
    this.loopSec = phrase.totalSec;
    this.output().load(phrase.audio, phrase.totalSec);
    if (running && this.willArm()) this.start(nextBarLineSec(positionSec, this.barSec));
    else if (running || this.armed.peek()) this.start(positionSec);
    else if (timeScale !== 1) this.playheadSec.value = modulo(positionSec, phrase.totalSec);
  }

  /**
   * Seconds from the playing position to the phrase's next bar line (a position a hair past one
   * is on it: 0); 0 while not running.
   */
  secondsToNextBar(): number {
    if (!this.running.peek() || !this.phrase) return 0;
    const position = this.currentPositionSec();
    return Math.max(0, nextBarLineSec(position, this.barSec) - position);
  }

  /** The play key and Space: stop while running or armed, else start at the playhead. */
  toggle(): void {
    if (this.running.peek() || this.armed.peek()) {
      this.stop();
      return;
    }
    if (!this.phrase) return;
    this.output().stopShot();
    this.aloneId.value = null;
    this.start(this.playheadSec.peek());
  }

  /** Starts at `positionSec` (taken modulo the phrase): armed while the host plays, else at once. */
  start(positionSec: number): void {
    const phrase = this.phrase;
    if (!phrase) return;
    const output = this.output();
    const offset = modulo(positionSec, phrase.totalSec);
    const arm = this.willArm(output);
    batch(() => {
      this.playheadSec.value = offset;
      if (arm) {
        output.arm(offset);
        this.armedOffsetSec = offset;
        this.running.value = false;
        this.armed.value = true;
      } else {
        output.play(offset);
        this.baseSec = output.now() - offset;
        this.armed.value = false;
        this.running.value = true;
      }
    });
  }

  /** The armed audition has dropped in on the host's bar. */
  started(): void {
    if (!this.armed.peek()) return;
    this.baseSec = this.output().now() - this.armedOffsetSec;
    batch(() => {
      this.armed.value = false;
      this.running.value = true;
    });
  }

  stop(): void {
    this.output().stop();
    batch(() => {
      this.armed.value = false;
      this.running.value = false;
    });
  }

  /** A click on the phrase: the playhead moves there; a running (or armed) audition restarts there. */
  seek(positionSec: number): void {
    if (this.running.peek() || this.armed.peek()) this.start(positionSec);
    else this.playheadSec.value = positionSec;
  }

  /** Hears only the fill: the phrase stops and the fill's last pass plays from the fill's start. */
  playAlone(shot: FillShot): void {
    this.stop();
    const output = this.output();
    output.shot(shot.final, shot.fillStartSec, () => {
      if (this.aloneId.peek() === shot.id) this.aloneId.value = null;
    });
    this.alone = { shot, startSec: output.now() };
    this.aloneId.value = shot.id;
  }

  /** The fill heard alone and seconds since it started on the output's clock, or null. */
  aloneShot(): { shot: FillShot; elapsedSec: number } | null {
    const alone = this.alone;
    if (!alone || this.aloneId.peek() !== alone.shot.id) return null;
    return { shot: alone.shot, elapsedSec: this.output().now() - alone.startSec };
  }

  /** The native one-shot has ended. */
  shotEnded(): void {
    this.aloneId.value = null;
  }

  /** A new loop, or the screen leaving: everything stops and the playhead returns to 0. */
  reset(): void {
    this.stop();
    this.output().stopShot();
    batch(() => {
      this.aloneId.value = null;
      this.playheadSec.value = 0;
    });
  }

  /** Once per animation frame while running: the playhead follows the output's clock. */
  tick(): void {
    if (!this.running.peek() || !this.phrase) return;
    this.playheadSec.value = this.currentPositionSec();
  }

  /** Whether a start now is armed to the host's next bar rather than played at once. */
  private willArm(output: PreviewOutput = this.output()): boolean {
    return output.canArm && this.hostPlaying();
  }

  private currentPositionSec(): number {
    if (this.armed.peek()) return this.armedOffsetSec;
    if (!this.running.peek()) return this.playheadSec.peek();
    return modulo(this.output().now() - this.baseSec, this.loopSec);
  }
}

/**
 * `positionSec` rounded up to the next multiple of `barSec` (a bar line), a position within
 * `BAR_LINE_HAIR_SEC` past one counting as on it; the position itself without a bar length.
 */
function nextBarLineSec(positionSec: number, barSec: number): number {
  if (!(barSec > 0)) return positionSec;
  return Math.ceil((positionSec - BAR_LINE_HAIR_SEC) / barSec) * barSec;
}

function modulo(x: number, m: number): number {
  if (!(m > 0)) return 0;
  const r = x % m;
  return r < 0 ? r + m : r;
}
