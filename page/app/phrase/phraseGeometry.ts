/**
 * Where things sit on the phrase view, as fractions 0..1 of its width: pass boundaries, the
 * fill's start, each fill hit, and the ruler's beat cells.
 */
import type { FillRender } from "../../engine/render/fillTypes.ts";
import type { VoiceBand } from "../../engine/core/hit.ts";

/** The fill region's start before any phrase exists. */
export const DEFAULT_FILL_FRACTION = 0.75;

/** The faint lines between passes: k / repeats for k = 1 .. repeats − 1. */
export function passDividers(render: FillRender | null): number[] {
  const repeats = render?.repeats ?? 2;
  return Array.from({ length: Math.max(0, repeats - 1) }, (_, k) => (k + 1) / repeats);
}

/** Where the fill starts: ((repeats − 1) × unit + fill start) ÷ total. */
export function fillFraction(render: FillRender | null): number {
  if (!render || !(render.totalSec > 0)) return DEFAULT_FILL_FRACTION;
  return ((render.repeats - 1) * render.unitSec + render.fillStart) / render.totalSec;
}

export interface FillHitMark {
  /** Fraction of the width. */
  readonly x: number;
  /** Fraction of the wave area's height: 12 % + 30 % × the step's gain. */
  readonly height: number;
  readonly voice: VoiceBand;
}

/** A marker per step of the fill, placed inside the last pass. */
export function fillHitMarks(render: FillRender | null): FillHitMark[] {
  if (!render || !(render.totalSec > 0)) return [];
  const from = (render.repeats - 1) * render.unitSec + render.fillStart;
  return render.hits.map((step) => ({
    x: (from + step.at) / render.totalSec,
    height: 0.12 + 0.3 * step.gain,
    voice: step.voice,
  }));
}

export interface RulerCell {
  /** 1 to 4, repeating. */
  readonly beat: number;
  /** The first cell of a bar is drawn brighter. */
  readonly downbeat: boolean;
}

/** bars × repeats × 4 cells (the two-bar phrase: 8). */
export function rulerCells(render: FillRender | null): RulerCell[] {
  const count = (render?.bars ?? 1) * (render?.repeats ?? 2) * 4;
  return Array.from({ length: count }, (_, i) => ({ beat: (i % 4) + 1, downbeat: i % 4 === 0 }));
}
