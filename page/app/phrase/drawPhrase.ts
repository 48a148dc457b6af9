/**
 * Draws the phrase's waveform on a canvas: the 560 columns as thin centred bars coloured by
 * their tone, dimmer before the fill starts; the pass dividers; and the fill's hits as markers
 * rising from the bottom. Sizes are in CSS pixels; the caller scales the context.
 */
import type { WaveSummary } from "../../engine/render/fillTypes.ts";
import type { FillHitMark } from "./phraseGeometry.ts";
import { toneColor, voiceColor } from "./toneColor.ts";

export interface PhrasePicture {
  readonly wave: WaveSummary;
  /** Fraction of the width where the fill starts. */
  readonly fillFrom: number;
  readonly dividers: readonly number[];
  readonly hits: readonly FillHitMark[];
  /** Level automation factor per column (1 without automation). */
  readonly levelAt?: (column: number) => number;
}

/** Share of the wave area a full-scale column fills, and the least and most a bar may. */
const PEAK_HEIGHT = 0.92;
const MIN_HEIGHT = 0.012;
const MAX_HEIGHT = 1;
/** Bars are this share of a column's width. */
const BAR_WIDTH = 0.62;

export function drawPhrase(
  ctx: CanvasRenderingContext2D,
  widthPx: number,
  heightPx: number,
  picture: PhrasePicture,
  dividerColour: string,
): void {
  ctx.clearRect(0, 0, widthPx, heightPx);
  drawDividers(ctx, widthPx, heightPx, picture, dividerColour);
  const columns = picture.wave.peaks.length;
  for (let c = 0; c < columns; c++) drawColumn(ctx, widthPx, heightPx, picture, c);
  drawHits(ctx, widthPx, heightPx, picture);
}

/**
 * Draws only the given columns again over a picture already drawn (their level changed): each
 * column's strip is cleared and repainted with what crosses it (dividers, its bar, hit markers),
 * clipped to the strip so that its neighbours stay as they are.
 */
export function drawPhraseColumns(
  ctx: CanvasRenderingContext2D,
  widthPx: number,
  heightPx: number,
  picture: PhrasePicture,
  dividerColour: string,
  changed: readonly number[],
): void {
  const step = widthPx / Math.max(1, picture.wave.peaks.length);
  for (const c of changed) {
    ctx.save();
    ctx.beginPath();
    ctx.rect(c * step, 0, step, heightPx);
    ctx.clip();
    ctx.clearRect(c * step, 0, step, heightPx);
    drawDividers(ctx, widthPx, heightPx, picture, dividerColour);
    drawColumn(ctx, widthPx, heightPx, picture, c);
    drawHits(ctx, widthPx, heightPx, picture);
    ctx.restore();
  }
}

function drawDividers(
  ctx: CanvasRenderingContext2D,
  widthPx: number,
  heightPx: number,
  picture: PhrasePicture,
  dividerColour: string,
): void {
  ctx.fillStyle = dividerColour;
  for (const x of picture.dividers) ctx.fillRect(Math.round(x * widthPx) - 0.5, 0, 1, heightPx);
}

function drawColumn(
  ctx: CanvasRenderingContext2D,
  widthPx: number,
  heightPx: number,
  picture: PhrasePicture,
  c: number,
): void {
  const { peaks, tone } = picture.wave;
  const columns = peaks.length;
  const step = widthPx / Math.max(1, columns);
  const barWidth = Math.max(0.75, step * BAR_WIDTH);
  const peak = peaks[c];
  const level = picture.levelAt ? picture.levelAt(c) : 1;
  const share = Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, peak * PEAK_HEIGHT * level));
  const h = share * heightPx;
  const x = c * step + (step - barWidth) / 2;
  const inFill = (c + 0.5) / columns >= picture.fillFrom;
  ctx.globalAlpha = (inFill ? 1 : 0.6) * Math.min(1, Math.max(0.14, peak * 6));
  ctx.fillStyle = toneColor(tone[c]);
  ctx.fillRect(x, heightPx / 2 - h / 2, barWidth, h);
  ctx.globalAlpha = 1;
}

function drawHits(
  ctx: CanvasRenderingContext2D,
  widthPx: number,
  heightPx: number,
  picture: PhrasePicture,
): void {
  ctx.globalAlpha = 0.9;
  for (const hit of picture.hits) {
    const h = hit.height * heightPx;
    ctx.fillStyle = voiceColor(hit.voice);
    ctx.fillRect(hit.x * widthPx - 1, heightPx - h, 2, h);
  }
  ctx.globalAlpha = 1;
}

/** The columns whose drawn level differs between `before` and `after` (same length). */
export function changedColumns(before: Float64Array, after: Float64Array): number[] {
  const changed: number[] = [];
  for (let c = 0; c < after.length; c++) if (before[c] !== after[c]) changed.push(c);
  return changed;
}
