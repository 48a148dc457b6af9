/**
 * The small picture on a pad, 64 by 24 units: the fill's waveform (WAV export), its hits as note
 * bars (MIDI export), or for a described fill not yet rendered its spec's steps. Each picture is
 * a list of bars; the pad paints them.
 */
import type { VoiceBand } from "../../engine/core/hit.ts";
import { describedSteps } from "../../engine/library/describedFill.ts";
import type { BuiltFill, DescribedSpec, WaveSummary } from "../../engine/render/fillTypes.ts";
import { toneColor, VOICE_TONES } from "../phrase/toneColor.ts";

export const GRAPH_WIDTH = 64;
export const GRAPH_HEIGHT = 24;
const MID_Y = GRAPH_HEIGHT / 2;

/** One bar of a picture, in graph units; `y` is its centre. */
export interface GraphBar {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
  readonly color: string;
  readonly opacity: number;
}

export type GraphKind = "wave" | "notes" | "steps" | "empty";

export interface PadPicture {
  readonly kind: GraphKind;
  readonly bars: readonly GraphBar[];
}

const WAVE_BAR_WIDTH = 0.6;
const NOTE_BAR_WIDTH = 1.2;
const STEP_BAR_WIDTH = 1;
/** Note bars are centred at these heights by voice: kick low, snare middle, hats high. */
const NOTE_Y: Readonly<Record<VoiceBand, number>> = { low: 20, mid: 12, high: 4 };

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** A built-in fill's waveform: a column bar by tone colour, fainter where quiet. */
export function wavePicture(wave: WaveSummary, selected: boolean): PadPicture {
  const base = selected ? 1 : 0.6;
  return {
    kind: "wave",
    bars: wave.peaks.map((peak, c) => ({
      x: c + (1 - WAVE_BAR_WIDTH) / 2,
      y: MID_Y,
      width: WAVE_BAR_WIDTH,
      height: Math.max(1, peak * 22),
      color: toneColor(wave.tone[c] ?? 0.5),
      opacity: base * clamp(peak * 6, 0.12, 1),
    })),
  };
}

/** A built-in fill's hits as short bars: across by time, up by voice, louder taller. */
export function notesPicture(fill: BuiltFill, selected: boolean): PadPicture {
  const { phrase } = fill;
  const span = phrase.totalSec - phrase.fillStart;
  const base = selected ? 1 : 0.7;
  return {
    kind: "notes",
    bars: phrase.hits.map((step) => ({
      x: clamp(span > 0 ? (step.at / span) * GRAPH_WIDTH : 0, 0, 62.8),
      y: NOTE_Y[step.voice],
      width: NOTE_BAR_WIDTH,
      height: 2.5 + (step.vel / 127) * 4,
      color: toneColor(VOICE_TONES[step.voice]),
      opacity: base * (0.4 + (step.vel / 127) * 0.6),
    })),
  };
}

/** A described fill's rendered waveform, in the fill's colour. */
export function describedWavePicture(wave: WaveSummary, color: string): PadPicture {
  return {
    kind: "wave",
    bars: wave.peaks.map((peak, c) => ({
      x: c + (1 - WAVE_BAR_WIDTH) / 2,
      y: MID_Y,
      width: WAVE_BAR_WIDTH,
      height: Math.max(1, peak * 22),
      color,
      opacity: 0.8,
    })),
  };
}

/** A described fill not yet rendered: one bar per step of its spec, louder taller. */
export function stepsPicture(spec: DescribedSpec, color: string): PadPicture {
  const { beats, steps } = describedSteps(spec);
  return {
    kind: "steps",
    bars: steps.map((step) => ({
      x: (step.at / beats) * 63,
      y: MID_Y,
      width: STEP_BAR_WIDTH,
      height: Math.max(2, step.gain * 22),
      color,
      opacity: 0.35 + step.gain * 0.45,
    })),
  };
}

export const EMPTY_PICTURE: PadPicture = { kind: "empty", bars: [] };

/** Paints the bars onto a canvas whose backing store covers the 64 × 24 units. */
export function paintPicture(canvas: HTMLCanvasElement, picture: PadPicture): void {
  const context = canvas.getContext("2d");
  if (!context) return;
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, canvas.width, canvas.height);
  context.setTransform(canvas.width / GRAPH_WIDTH, 0, 0, canvas.height / GRAPH_HEIGHT, 0, 0);
  for (const bar of picture.bars) {
    context.globalAlpha = clamp(bar.opacity, 0, 1);
    context.fillStyle = bar.color;
    context.fillRect(bar.x, bar.y - bar.height / 2, bar.width, bar.height);
  }
  context.globalAlpha = 1;
}
