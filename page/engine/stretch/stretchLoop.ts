/**
 * The stretch stage takes the decoded loop and a play-at tempo and gives the loop at that tempo.
 *
 * Stretching the loop to the play-at tempo: when to stretch, who stretches (the native stretcher
 * when it answers, else the page's own `stretchOnsets`), and which result may become the working
 * buffer (only one made for the current loop and ratio).
 */
import type { AudioData } from "../core/audioData.ts";
import { stretchOnsets } from "./stretchOnsets.ts";

/** Ratios within this of 1 play the loop as decoded. */
export const STRETCH_TOLERANCE = 0.002;

/**
 * The native stretcher: the loop and the ratio in, the loop made shorter by that factor out, or
 * null when it is absent, timed out or answered something unreadable.
 */
export type NativeStretch = (loop: AudioData, ratio: number) => Promise<AudioData | null>;

/** A finished stretch, kept with the loop and the ratio it was made for. */
export interface StretchResult {
  loop: AudioData;
  ratio: number;
  audio: AudioData;
}

/** Play-at tempo ÷ loop tempo; 1 without a play-at tempo. */
export function stretchRatio(playAtBpm: number | null, loopBpm: number): number {
  return playAtBpm == null ? 1 : playAtBpm / loopBpm;
}

export function needsStretch(ratio: number): boolean {
  return Math.abs(ratio - 1) > STRETCH_TOLERANCE;
}

/**
 * Stretches the whole loop by `ratio`. Waits one zero-delay timer first (so the screen can show
 * that it is stretching), asks the native stretcher, and falls back to `stretchOnsets` when it
 * gives nothing or fails. Never rejects.
 */
export async function stretchLoop(
  loop: AudioData,
  ratio: number,
  nativeStretch?: NativeStretch | null,
): Promise<AudioData> {
  await new Promise((resolve) => setTimeout(resolve, 0));
  if (nativeStretch) {
    try {
      const answer = await nativeStretch(loop, ratio);
      if (answer && answer.length > 0) return answer;
    } catch {
      // A failed native stretch is not reported: the page's own stretch takes over.
    }
  }
  return stretchOnsets(loop, ratio);
}

/**
 * The working buffer: the loop itself when no stretch is needed, the stretch result while it
 * matches both the loop and the ratio, else null (a stretch is pending; stale results are dropped).
 */
export function workingBuffer(
  loop: AudioData,
  ratio: number,
  result: StretchResult | null,
): AudioData | null {
  if (!needsStretch(ratio)) return loop;
  return result && result.loop === loop && result.ratio === ratio ? result.audio : null;
}
