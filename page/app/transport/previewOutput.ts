/**
 * Where auditions sound: the plugin's native preview voices, or the page's own audio output when
 * the page runs without the native side. The transport picks one at each use.
 */
import type { AudioData } from "../../engine/core/audioData.ts";

export interface PreviewOutput {
  /** True when a start may be armed to the host's next bar (only the native voices can). */
  readonly canArm: boolean;
  /** The clock the playhead follows, in seconds. */
  now(): number;
  /** Keeps the phrase loaded: it loops over 0..`loopEndSec`. Playback state is unchanged. */
  load(phrase: AudioData, loopEndSec: number): void;
  /** Starts the loaded phrase at once from `offsetSec`. */
  play(offsetSec: number): void;
  /** Starts it from `offsetSec` on the host's next bar. */
  arm(offsetSec: number): void;
  /** Stops the phrase (and, for the native voices, the one-shot) and disarms. */
  stop(): void;
  /**
   * Plays `audio` once from `fromSec`. `ended` is called when it finishes, where this output
   * reports that itself (the native voices report it through a window event instead).
   */
  shot(audio: AudioData, fromSec: number, ended: () => void): void;
  /** Stops the page's own one-shot, if any. */
  stopShot(): void;
}
