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
 * The native stretcher: the loop, the ratio and how long the caller will wait in, the loop made
 * shorter by that factor out, or null when it is absent, timed out or answered something
 * unreadable.
 */
export type NativeStretch = (
  loop: AudioData,
  ratio: number,
  timeoutMs?: number,
) => Promise<AudioData | null>;

/**
 * The native stretch runs at about 600 times real time and its whole job (the stretch, the WAV
 * and the base64 answer) at 100 to 200 times (an 8-bar 120 BPM loop of 16 s: 26 ms to stretch,
 * 75–150 ms for the job on a 2-core machine); the loop also crosses the bridge both ways as
 * base64. The page waits 2 s plus a twentieth of the loop's length (10 times or more what the
 * job takes, with room for the crossing on a busy machine) before it stretches by itself.
 */
export const NATIVE_STRETCH_BASE_WAIT_MS = 2000;
export const NATIVE_STRETCH_WAIT_PER_LOOP_SEC_MS = 50;

/** How long the page waits for the native stretch of `loop` before stretching it itself, in ms. */
export function nativeStretchWaitMs(loop: AudioData): number {
  return Math.round(
    NATIVE_STRETCH_BASE_WAIT_MS + NATIVE_STRETCH_WAIT_PER_LOOP_SEC_MS * loop.duration,
  );
}

/** Who is stretching: the native stretcher, then (when it gives nothing in time) the page. */
export type StretchPhase = "native" | "page";

/**
 * A finished stretch, kept with the loop, the ratio and the tempo (BPM of its grid) it was made
 * for. With ratio 1 the audio is the loop itself.
 */
export interface StretchResult {
  loop: AudioData;
  ratio: number;
  tempo: number;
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
 * that it is stretching), asks the native stretcher and waits at most `nativeWaitMs` for it
 * (`nativeStretchWaitMs` by default), and falls back to `stretchOnsets` when it gives nothing,
 * fails or is late; a late native answer is ignored. `onPhase` hears who is stretching, before
 * each one starts (the page's own stretch again after a timer, so that can be shown too). Never
 * rejects.
 */
export async function stretchLoop(
  loop: AudioData,
  ratio: number,
  nativeStretch?: NativeStretch | null,
  options: { nativeWaitMs?: number; onPhase?: (phase: StretchPhase) => void } = {},
): Promise<AudioData> {
  const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));
  await nextTurn();
  if (nativeStretch) {
    options.onPhase?.("native");
    const waitMs = options.nativeWaitMs ?? nativeStretchWaitMs(loop);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<null>((resolve) => {
      timer = setTimeout(() => resolve(null), waitMs);
    });
    try {
      const answer = await Promise.race([nativeStretch(loop, ratio, waitMs), late]);
      if (answer && answer.length > 0) return answer;
    } catch {
      // A failed native stretch is not reported: the page's own stretch takes over.
    } finally {
      clearTimeout(timer);
    }
  }
  options.onPhase?.("page");
  await nextTurn();
  return stretchOnsets(loop, ratio);
}

/**
 * The working buffer: the loop itself when no stretch is needed, the stretch result while it
 * matches both the loop and the ratio, else null (a stretch is pending; stale results are dropped).
 */
export function workingBuffer(
  loop: AudioData,
  ratio: number,
  result: Pick<StretchResult, "loop" | "ratio" | "audio"> | null,
): AudioData | null {
  if (!needsStretch(ratio)) return loop;
  return result && result.loop === loop && result.ratio === ratio ? result.audio : null;
}
