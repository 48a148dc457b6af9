/**
 * A step while the describer builds a fill: the fields of a described step (times in beats after
 * the fill's start) and what the later passes need to know about it.
 */
import type { VoiceBand } from "../core/hit.ts";

/**
 * main: a note of the rhythm; grace: a flam or drag note before one; layer: a part played under
 * the rhythm (kick, time); ending: a note of the ending, kept whatever else is thinned.
 */
export type StepRole = "main" | "grace" | "layer" | "ending";

export interface DraftStep {
  /** Beats after the fill's start. */
  at: number;
  voice: VoiceBand;
  /** Linear, 0.05..1; 0.95 and above is raised to the loop's backbeat. */
  gain: number;
  /** Playback rate: pitch and speed. */
  rate: number;
  /** Rate reached by a glide over the slice, or none. */
  rateEnd?: number;
  reverse: boolean;
  role: StepRole;
  /** The grid slot it was placed on (main and layer steps), counted from 0. */
  slot: number;
  accent: boolean;
}

/** The highest gain the describer gives a note it does not mean to raise to the backbeat. */
export const BELOW_BACKBEAT = 0.92;

/** A value kept inside low..high. */
export function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}
