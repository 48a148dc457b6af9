/**
 * Where the tour draws its highlight and its card, in page units (CSS pixels of the zoomed page:
 * the browser's measurements divided by the page zoom).
 */

export interface Box {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

export interface Viewport {
  readonly width: number;
  readonly height: number;
}

/** The card's place: its left edge and width, and either its top or its distance from the bottom. */
export type CardPlacement =
  | { readonly left: number; readonly width: number; readonly top: number }
  | { readonly left: number; readonly width: number; readonly bottom: number };

export const CARD_WIDTH = 416;
/** How far the highlight reaches beyond its target on every side. */
export const HIGHLIGHT_MARGIN = 6;
const EDGE = 8;
const GAP = 12;
/** Room the card needs below the highlight before it goes above instead. */
const ROOM_BELOW = 260;
/** The card without a target: centred, this far above the window's bottom. */
const BOTTOM_OFFSET = 64;

/** A measured rectangle (zoomed pixels) in page units, grown by the highlight margin. */
export function highlightBox(rect: Box, zoom: number): Box {
  const scale = zoom > 0 && Number.isFinite(zoom) ? zoom : 1;
  return {
    left: rect.left / scale - HIGHLIGHT_MARGIN,
    top: rect.top / scale - HIGHLIGHT_MARGIN,
    width: rect.width / scale + 2 * HIGHLIGHT_MARGIN,
    height: rect.height / scale + 2 * HIGHLIGHT_MARGIN,
  };
}

/**
 * The card beside `highlight` (or, with none, centred near the bottom): at the highlight's left
 * edge but at least 8 units inside both window edges; 12 below it while its bottom plus 260 is
 * still inside the window, else 12 above it.
 */
export function placeCard(highlight: Box | null, viewport: Viewport): CardPlacement {
  const width = Math.max(0, Math.min(CARD_WIDTH, viewport.width - 2 * EDGE));
  if (!highlight) return { left: (viewport.width - width) / 2, width, bottom: BOTTOM_OFFSET };
  const left = Math.max(EDGE, Math.min(highlight.left, viewport.width - width - EDGE));
  const bottom = highlight.top + highlight.height;
  if (bottom + ROOM_BELOW <= viewport.height) return { left, width, top: bottom + GAP };
  return { left, width, bottom: viewport.height - highlight.top + GAP };
}

/**
 * The dimming colour: the page background at 0.72 opacity, or black at 0.65 when the background
 * cannot be read (not an rgb() colour, or fully transparent).
 */
export function dimColour(background: string, alpha = 0.72): string {
  const match =
    /^rgba?\(\s*([\d.]+)[,\s]+([\d.]+)[,\s]+([\d.]+)(?:\s*[,/]\s*([\d.]+%?))?\s*\)$/.exec(
      background.trim(),
    );
  if (!match) return "rgba(0, 0, 0, 0.65)";
  const opacity =
    match[4] === undefined ? 1 : parseFloat(match[4]) / (match[4].endsWith("%") ? 100 : 1);
  if (!(opacity > 0)) return "rgba(0, 0, 0, 0.65)";
  return `rgba(${match[1]}, ${match[2]}, ${match[3]}, ${alpha})`;
}
