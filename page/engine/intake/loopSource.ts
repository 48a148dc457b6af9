/**
 * A loop handed to the main screen: a starter loop, a library loop or a capture. Its id tells
 * the origin: −1 − position for a starter in the working order, the capture's serial number for
 * a capture, 1 000 000 and upwards for a library loop.
 */
import type { AudioData } from "../core/audioData.ts";

export interface LoopSource {
  readonly id: number;
  /** Display text. */
  readonly name: string;
  /** The undecoded file bytes (library loops) or the decoded audio (starters, captures). */
  readonly data: ArrayBuffer | AudioData;
  /** The tempo the source carries, or null when it carries none. */
  readonly bpm: number | null;
}

/** Ids from here up are library loops. */
export const LIBRARY_LOOP_ID_BASE = 1_000_000;

/** The starter at position p of the working order (0-based) has id −1 − p. */
export function starterLoopId(position: number): number {
  return -1 - position;
}
