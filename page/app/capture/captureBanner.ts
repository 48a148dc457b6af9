/**
 * The capture strip's drawing, in units of a 600 × 36 picture: one bar per peak of the take so
 * far (newest last), centred on the middle line, the newest two in red; a dot just after the
 * newest bar marks where the take grows. Columns are at least as narrow as 120 per picture, so a
 * short take fills the strip from the left.
 */

export const BANNER_WIDTH = 600;
export const BANNER_HEIGHT = 36;

const LEAST_COLUMNS = 120;
const GOLD = "#E0A43B";
const RED = "#F0574A";

export interface BannerBar {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
  readonly color: string;
  readonly opacity: number;
}

/** Width of one column for `count` peaks. */
export function bannerColumnWidth(count: number): number {
  return BANNER_WIDTH / Math.max(LEAST_COLUMNS, count);
}

/**
 * The bars for `peaks` (linear, 0..1; values outside are held at the range so that a hot input
 * never draws outside the strip).
 */
export function bannerBars(peaks: readonly number[]): BannerBar[] {
  const n = peaks.length;
  const w = bannerColumnWidth(n);
  return peaks.map((raw, i) => {
    const peak = Math.min(1, Math.max(0, Number.isFinite(raw) ? raw : 0));
    const height = Math.max(1.5, peak * 30);
    const newest = i >= n - 2;
    return {
      x: i * w,
      y: (BANNER_HEIGHT - height) / 2,
      width: Math.max(1, w - 0.6),
      height,
      color: newest ? RED : GOLD,
      opacity: newest ? 0.95 : 0.4 + 0.5 * peak,
    };
  });
}

/** Left edge of the blinking dot after the newest of `count` bars. */
export function bannerDotX(count: number): number {
  return Math.min(BANNER_WIDTH - 4, count * bannerColumnWidth(count) + 3);
}
