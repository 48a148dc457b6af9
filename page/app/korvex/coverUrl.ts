/**
 * Cover images at the screen's sharpness: an address that asks for a `width` gets the display
 * width times the device pixel ratio (rounded up, at most 3), so the server sends no more pixels
 * than are shown.
 */

/** Display widths in CSS pixels. */
export const COVER_WIDTH_PX = 200;
export const PACK_ART_WIDTH_PX = 112;

/** The device pixel ratio rounded up and held to 1..3; 1 when the platform reports none. */
export function pixelRatioFactor(devicePixelRatio: number | undefined): number {
  if (!devicePixelRatio || !Number.isFinite(devicePixelRatio) || devicePixelRatio <= 0) return 1;
  return Math.min(3, Math.ceil(devicePixelRatio));
}

const WIDTH_PARAMETER = /([?&]width=)(\d+(?:\.\d+)?)(?=&|#|$)/;

/**
 * `url` with the number of its `width` query parameter replaced by round(width × ratio factor);
 * an address without one, or with a value that is not a number, is answered unchanged.
 */
export function coverUrl(
  url: string,
  displayWidthPx: number,
  devicePixelRatio: number | undefined,
): string {
  const query = url.indexOf("?");
  if (query < 0) return url;
  const width = Math.round(displayWidthPx * pixelRatioFactor(devicePixelRatio));
  return url.slice(0, query) + url.slice(query).replace(WIDTH_PARAMETER, `$1${width}`);
}
