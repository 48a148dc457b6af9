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
  const { peaks, tone } = picture.wave;
  const columns = peaks.length;
  const step = widthPx / Math.max(1, columns);
  const barWidth = Math.max(0.75, step * BAR_WIDTH);
  const middle = heightPx / 2;

  ctx.fillStyle = dividerColour;
  for (const x of picture.dividers) ctx.fillRect(Math.round(x * widthPx) - 0.5, 0, 1, heightPx);

  for (let c = 0; c < columns; c++) {
    const peak = peaks[c];
    const level = picture.levelAt ? picture.levelAt(c) : 1;
    const share = Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, peak * PEAK_HEIGHT * level));
    const h = share * heightPx;
    const x = c * step + (step - barWidth) / 2;
    const inFill = (c + 0.5) / columns >= picture.fillFrom;
    ctx.globalAlpha = (inFill ? 1 : 0.6) * Math.min(1, Math.max(0.14, peak * 6));
    ctx.fillStyle = toneColor(tone[c]);
    ctx.fillRect(x, middle - h / 2, barWidth, h);
  }

  ctx.globalAlpha = 0.9;
  for (const hit of picture.hits) {
    const h = hit.height * heightPx;
    ctx.fillStyle = voiceColor(hit.voice);
    ctx.fillRect(hit.x * widthPx - 1, heightPx - h, 2, h);
  }
  ctx.globalAlpha = 1;
}
