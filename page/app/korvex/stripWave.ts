/**
 * The small waveform of a loop strip: the asset's stored peaks reduced to at most 72 columns
 * (the largest value of each group) and its tones to as many columns (the mean of each group),
 * drawn as bars 2 units wide with 1 unit between, 22 units high, centred.
 */
import { toneColor } from "../phrase/toneColor.ts";

export const STRIP_COLUMNS = 72;
export const STRIP_HEIGHT = 22;
/** Bar width and pitch in drawing units. */
const BAR_WIDTH = 2;
const BAR_PITCH = 3;
/** The colour of every bar when the asset carries no tones. */
export const STRIP_GOLD = "#E0A43B";

export interface StripColumns {
  readonly peaks: readonly number[];
  /** One tone per peak column, or null when the asset has none. */
  readonly tones: readonly number[] | null;
}

export interface StripBar {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
  readonly color: string;
}

function numbers(value: unknown): number[] | null {
  if (!Array.isArray(value)) return null;
  return value.map((v) => (typeof v === "number" && Number.isFinite(v) ? v : 0));
}

/** Group n of `columns` over `length` items: floor(n·L/C) up to floor((n+1)·L/C), never empty. */
function group(n: number, columns: number, length: number): [number, number] {
  const from = Math.floor((n * length) / columns);
  const to = Math.floor(((n + 1) * length) / columns);
  return [Math.min(from, length - 1), Math.max(to, Math.min(from, length - 1) + 1)];
}

/** Reduces an asset's `waveform` (`peaks`, `tone`); null when it carries no peaks. */
export function stripColumns(waveform: unknown): StripColumns | null {
  if (typeof waveform !== "object" || waveform === null) return null;
  const record = waveform as { peaks?: unknown; tone?: unknown };
  const peaks = numbers(record.peaks);
  if (!peaks || peaks.length === 0) return null;
  let reduced = peaks;
  if (peaks.length > STRIP_COLUMNS) {
    reduced = Array.from({ length: STRIP_COLUMNS }, (_, n) => {
      const [from, to] = group(n, STRIP_COLUMNS, peaks.length);
      return Math.max(...peaks.slice(from, to));
    });
  }
  const tone = numbers(record.tone);
  if (!tone || tone.length === 0) return { peaks: reduced, tones: null };
  const columns = reduced.length;
  const tones = Array.from({ length: columns }, (_, n) => {
    const [from, to] = group(n, columns, tone.length);
    let sum = 0;
    for (let i = from; i < to; i++) sum += tone[i];
    return sum / (to - from);
  });
  return { peaks: reduced, tones };
}

/** The bars to draw, in units of a 216 × 22 picture. */
export function stripBars(columns: StripColumns): StripBar[] {
  return columns.peaks.map((raw, i) => {
    const peak = Math.min(1, Math.max(0, raw));
    const height = Math.max(1, peak * STRIP_HEIGHT);
    return {
      x: i * BAR_PITCH,
      y: (STRIP_HEIGHT - height) / 2,
      width: BAR_WIDTH,
      height,
      color: columns.tones ? toneColor(columns.tones[i]) : STRIP_GOLD,
    };
  });
}

/** Width of the picture in drawing units. */
export const STRIP_WIDTH = STRIP_COLUMNS * BAR_PITCH;
