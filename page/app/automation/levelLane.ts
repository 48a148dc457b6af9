/**
 * The level lane: 128 fader positions over the phrase. Slot k stands for the phrase fraction
 * k/128 to (k + 1)/128 and its value applies at the slot's centre; between centres the value is
 * interpolated linearly. The lane is relative to the phrase, so it survives changes of loop,
 * bar and fill. Every function here is pure and answers a new lane rather than changing one.
 */
import type { GainAtTime } from "../../engine/export/exportMidi.ts";
import { faderToGain } from "../output/levelScale.ts";

export const LANE_SLOTS = 128;
/**
 * While recording, a slot at most this far ahead of the previous frame's slot is reached by
 * filling every slot between (frames skip slots at short phrases and slow frame rates); a
 * bigger jump, such as the wrap from a pass's end to its start, writes only the new slot.
 */
export const RECORD_GAP_SLOTS = 16;

/** 128 fader positions 0..1. */
export type LevelLane = readonly number[];

/** A new lane with every slot at `value`. */
export function flatLane(value: number): number[] {
  return new Array<number>(LANE_SLOTS).fill(value);
}

/** The slot of a phrase fraction: floor(fraction × 128), within 0..127. */
export function slotAt(fraction: number): number {
  const slot = Math.floor((Number.isFinite(fraction) ? fraction : 0) * LANE_SLOTS);
  return Math.min(LANE_SLOTS - 1, Math.max(0, slot));
}

/** The lane's value at a phrase fraction (clamped to 0..1), between the slot centres. */
export function laneValueAt(lane: LevelLane, fraction: number): number {
  const f = Number.isFinite(fraction) ? Math.min(1, Math.max(0, fraction)) : 0;
  const x = f * LANE_SLOTS - 0.5;
  const i = Math.min(LANE_SLOTS - 1, Math.max(0, Math.floor(x)));
  const j = Math.min(i + 1, LANE_SLOTS - 1);
  const w = Math.min(1, Math.max(0, x - i));
  return lane[i] + (lane[j] - lane[i]) * w;
}

/** The export's gain at phrase time `sec`: the fader gain of the lane's value at sec ÷ total. */
export function laneGainFunction(lane: LevelLane, totalSec: number): GainAtTime {
  return (sec) => faderToGain(laneValueAt(lane, totalSec > 0 ? sec / totalSec : 0));
}

/** What one recording frame leaves: the lane to publish and the slot it wrote last. */
export interface RecordedFrame {
  readonly lane: LevelLane;
  readonly slot: number;
}

/**
 * One frame of recording at phrase `fraction` with the fader at `position`. The lane starts as
 * a copy of `lane`, or as a new lane at `fillValue` (the value shown when the fader was
 * grabbed). When the previous frame wrote `previousSlot` and the new slot lies fewer than 16
 * slots ahead of it (wrapping after 127), every slot from the previous one to the new one is
 * set; otherwise only the new slot.
 */
export function recordFrame(
  lane: LevelLane | null,
  previousSlot: number | null,
  fraction: number,
  position: number,
  fillValue: number,
): RecordedFrame {
  const next = lane ? lane.slice() : flatLane(fillValue);
  const slot = slotAt(fraction);
  const ahead = previousSlot === null ? Infinity : (slot - previousSlot + LANE_SLOTS) % LANE_SLOTS;
  if (previousSlot !== null && ahead < RECORD_GAP_SLOTS) {
    for (let k = 0; k <= ahead; k++) next[(previousSlot + k) % LANE_SLOTS] = position;
  } else {
    next[slot] = position;
  }
  return { lane: next, slot };
}

/** A pointer point on the lane area: its slot and the value it sets. */
export interface LanePoint {
  readonly slot: number;
  readonly value: number;
}

/** The lane area's box, in the pointer's coordinates. */
export interface LaneArea {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

/**
 * Where a pointer at (x, y) draws: slot floor((x − left) ÷ width × 128) and value
 * 1 − (y − top) ÷ height, both clamped: the top is the fader's top (+6 dB), the bottom silence.
 */
export function lanePoint(x: number, y: number, area: LaneArea): LanePoint {
  const across = area.width > 0 ? (x - area.left) / area.width : 0;
  const down = area.height > 0 ? (y - area.top) / area.height : 0;
  return {
    slot: Math.min(LANE_SLOTS - 1, Math.max(0, Math.floor(across * LANE_SLOTS))),
    value: Math.min(1, Math.max(0, 1 - (Number.isFinite(down) ? down : 0))),
  };
}

/** The press of a drawing: a copy of the lane (or a new one at `shownValue`) with the point set. */
export function startDrawing(
  lane: LevelLane | null,
  shownValue: number,
  point: LanePoint,
): LevelLane {
  const next = lane ? lane.slice() : flatLane(shownValue);
  next[point.slot] = point.value;
  return next;
}

/**
 * A following pointer position: its slot is set; when it differs from the previous point's
 * slot, the slots from the previous point up to (not including) the new one take the straight
 * line between the two points' values, so a fast stroke leaves no gaps.
 */
export function drawTo(lane: LevelLane, previous: LanePoint, point: LanePoint): LevelLane {
  const next = lane.slice();
  const span = point.slot - previous.slot;
  const direction = Math.sign(span);
  for (let k = previous.slot; k !== point.slot; k += direction)
    next[k] = previous.value + ((point.value - previous.value) * (k - previous.slot)) / span;
  next[point.slot] = point.value;
  return next;
}
