/**
 * The output level's state and rules: the fader position (stored under "tamberlo-out-level"),
 * whether it is held, the level lane with Read, Rec and Draw, and what one animation frame does
 * with them (recording, the playback value, the gain in force). The meter loop calls `frame`
 * once per animation frame; the fader, the lane overlay and the keys call the actions.
 *
 * All state is in signals so that the controls follow it without the screen rendering again;
 * the playback value is refreshed only when it moves by more than 0.002.
 */
import { batch, computed, signal, type ReadonlySignal } from "@preact/signals";
import type { GainAtTime } from "../../engine/export/exportMidi.ts";
import {
  drawTo,
  laneGainFunction,
  laneValueAt,
  recordFrame,
  startDrawing,
  type LanePoint,
  type LevelLane,
} from "../automation/levelLane.ts";
import { levelStatusText } from "../automation/laneTexts.ts";
import { readStored, STORAGE_KEYS, writeStored } from "../shell/storage.ts";
import { clampPosition, faderToGain, stepPosition, UNITY_POSITION } from "./levelScale.ts";

/** The shown automation value is refreshed only when it moves by more than this. */
export const PLAYBACK_REFRESH = 0.002;
/** The waveform's columns grow with the lane's gain, at most this much. */
export const MAX_COLUMN_GAIN = 1.8;

/** The stored fader position, clamped to 0..1; unity when absent or unreadable. */
export function readStoredPosition(): number {
  const text = readStored(STORAGE_KEYS.outLevel);
  const value = text === null || text.trim() === "" ? NaN : Number(text);
  return Number.isFinite(value) ? clampPosition(value) : UNITY_POSITION;
}

export class OutputLevel {
  /** The fader position 0..1. */
  readonly position = signal(readStoredPosition());
  /** The pointer is down on the fader. */
  readonly held = signal(false);
  readonly lane = signal<LevelLane | null>(null);
  /** The lane plays (and exports). */
  readonly read = signal(true);
  /** Moves of the held fader are recorded while the phrase runs. */
  readonly rec = signal(false);
  /** The pointer draws the lane on the phrase view. */
  readonly draw = signal(false);
  /** The current frame recorded into the lane. */
  readonly writing = signal(false);
  /** The lane's value at the phrase position while the lane plays, else null. */
  readonly playback = signal<number | null>(null);

  /** The value on the fader and its readout. */
  readonly shown = computed(() => this.playback.value ?? this.position.value);
  /** A lane exists and Read is on: it plays, and exports carry it. */
  readonly lanePlays = computed(() => this.lane.value !== null && this.read.value);
  /** The lane is drawn over the phrase view. */
  readonly laneShown = computed(
    () => this.lane.value !== null || this.rec.value || this.draw.value,
  );
  /** The status line's automation message. */
  readonly statusText = computed(() =>
    levelStatusText({
      writing: this.writing.value,
      rec: this.rec.value,
      draw: this.draw.value,
      running: this.running.value,
    }),
  );
  /**
   * The exports' gain as a function of phrase seconds while the lane plays, else null: the
   * fader gain of the lane's value at t ÷ the phrase length. The plain fader never exports.
   * While the lane is being written or drawn it changes every frame; the exports (whole files
   * rebuilt and encoded) take it when the recording or the stroke ends, and until then keep
   * the previous one.
   */
  readonly exportGain = computed<GainAtTime | null>(() => {
    if (this.writing.value || this.stroking.value) return this.settledGain;
    const lane = this.lane.value;
    const totalSec = this.totalSec.value;
    this.settledGain =
      lane && this.read.value && totalSec > 0 ? laneGainFunction(lane, totalSec) : null;
    return this.settledGain;
  });
  /** How much taller a waveform column at a phrase fraction is drawn while the lane plays. */
  readonly columnGain = computed<((fraction: number) => number) | null>(() => {
    const lane = this.lane.value;
    if (!lane || !this.read.value) return null;
    return (fraction) => Math.min(MAX_COLUMN_GAIN, faderToGain(laneValueAt(lane, fraction)));
  });

  /** The value shown when the fader was grabbed: a lane recorded from nothing starts there. */
  private fillValue = UNITY_POSITION;
  /** The slot the previous frame recorded, or null when it did not record. */
  private recordedSlot: number | null = null;
  /** The last point of the stroke being drawn. */
  private drawnPoint: LanePoint | null = null;
  /** A stroke is under way. */
  private readonly stroking = signal(false);
  /** The export gain as it was when the lane last settled. */
  private settledGain: GainAtTime | null = null;

  /**
   * `running` tells whether the phrase audition runs; `totalSec` is the current phrase's
   * length (0 without one).
   */
  constructor(
    private readonly running: ReadonlySignal<boolean>,
    private readonly totalSec: ReadonlySignal<number>,
  ) {}

  // ---- The fader ----

  /** Sets the position (clamped to 0..1) and stores it. */
  setPosition(position: number): void {
    const next = clampPosition(position);
    this.position.value = next;
    writeStored(STORAGE_KEYS.outLevel, String(next));
  }

  /** One key or wheel step from the shown value (0.5 dB, 0.1 with `fine`). */
  step(direction: number, fine: boolean): void {
    this.setPosition(stepPosition(this.shown.peek(), direction, fine));
  }

  toUnity(): void {
    this.setPosition(UNITY_POSITION);
  }

  /**
   * The pointer goes down on the fader: it is held from now on, starting from the value shown
   * (so grabbing it while the lane plays continues from the lane's value), which is also what a
   * lane recorded from nothing is filled with.
   */
  grab(): void {
    const shown = this.shown.peek();
    this.fillValue = shown;
    batch(() => {
      this.held.value = true;
      this.setPosition(shown);
    });
  }

  release(): void {
    this.held.value = false;
  }

  // ---- The lane keys ----

  toggleRec(): void {
    this.rec.value = !this.rec.peek();
  }

  toggleDraw(): void {
    this.draw.value = !this.draw.peek();
  }

  /** Read toggles only while a lane exists. */
  toggleRead(): void {
    if (this.lane.peek()) this.read.value = !this.read.peek();
  }

  /** Removes the lane; nothing else does. */
  clear(): void {
    batch(() => {
      this.lane.value = null;
      this.endStroke();
    });
  }

  // ---- Drawing ----

  /** A press in draw mode: the point is set on a copy of the lane (or a new one) and Read on. */
  beginStroke(point: LanePoint): void {
    const lane = startDrawing(this.lane.peek(), this.shown.peek(), point);
    this.drawnPoint = point;
    batch(() => {
      this.stroking.value = true;
      this.lane.value = lane;
      this.read.value = true;
    });
  }

  /** A following pointer position of the stroke; ignored when no stroke is under way. */
  continueStroke(point: LanePoint): void {
    const lane = this.lane.peek();
    if (!this.drawnPoint || !lane) return;
    this.lane.value = drawTo(lane, this.drawnPoint, point);
    this.drawnPoint = point;
  }

  endStroke(): void {
    this.drawnPoint = null;
    this.stroking.value = false;
  }

  // ---- Once per animation frame ----

  /**
   * Records when Rec is armed, the fader held, the phrase running and a phrase `fraction`
   * exists; updates the playback value; answers the gain in force (the lane's when it plays
   * and the fader is not held, else the fader's).
   */
  frame(fraction: number | null, running: boolean): number {
    const held = this.held.peek();
    batch(() => {
      if (this.rec.peek() && held && running && fraction !== null) {
        const recorded = recordFrame(
          this.lane.peek(),
          this.recordedSlot,
          fraction,
          this.position.peek(),
          this.fillValue,
        );
        this.recordedSlot = recorded.slot;
        this.lane.value = recorded.lane;
        this.read.value = true;
        this.writing.value = true;
      } else {
        this.recordedSlot = null;
        this.writing.value = false;
      }
    });
    const lane = this.lane.peek();
    const value =
      !held && this.read.peek() && lane && fraction !== null ? laneValueAt(lane, fraction) : null;
    const before = this.playback.peek();
    if (
      (value === null) !== (before === null) ||
      (value !== null && before !== null && Math.abs(value - before) > PLAYBACK_REFRESH)
    )
      this.playback.value = value;
    return faderToGain(value ?? this.position.peek());
  }
}
