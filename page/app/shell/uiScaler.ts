/**
 * Fits the fixed-size layout (designed for 1020 × 776 CSS pixels) into any window by zooming the
 * document element. The scale is also published as the document variable `--ui-scale`, by which
 * the main screen divides the viewport height and the tour divides element rectangles.
 */

export const BASE_WIDTH_PX = 1020;
export const BASE_HEIGHT_PX = 776;
export const MIN_SCALE = 0.5;
export const MAX_SCALE = 3;
/** Smaller changes leave the zoom alone (resizes by a pixel or two would re-lay out for nothing). */
export const SCALE_STEP = 0.002;

/**
 * The scale for a window of `widthPx` × `heightPx`, or null when it differs from `current` by
 * less than `SCALE_STEP`: the smaller of the two ratios to the base size, within 0.5..3.
 */
export function fitScale(widthPx: number, heightPx: number, current: number): number | null {
  const raw = Math.min(widthPx / BASE_WIDTH_PX, heightPx / BASE_HEIGHT_PX);
  const scale = Math.min(MAX_SCALE, Math.max(MIN_SCALE, Number.isFinite(raw) ? raw : 1));
  return Math.abs(scale - current) >= SCALE_STEP ? scale : null;
}

/**
 * Whether CSS zoom on the document element scales layout: with zoom 2, an invisible element
 * 100 px wide must measure 200 px (within a pixel).
 */
function zoomWorks(doc: Document): boolean {
  const root = doc.documentElement;
  if (!("zoom" in root.style)) return false;
  const probe = doc.createElement("div");
  probe.style.cssText = "position:absolute;left:0;top:0;width:100px;height:1px;visibility:hidden";
  try {
    root.style.zoom = "2";
    (doc.body ?? root).appendChild(probe);
    return Math.abs(probe.getBoundingClientRect().width - 200) <= 1;
  } finally {
    probe.remove();
    root.style.zoom = "";
  }
}

/** The scale currently applied (1 until the first fit). */
let currentScale = 1;

export function uiScale(): number {
  return currentScale;
}

/**
 * Sets the scale to 1, then, where zoom works, fits the page to the window now and on every
 * resize (listened in the capture phase). Run once, before the first render.
 */
export function installUiScaler(win: Window = window): void {
  const root = win.document.documentElement;
  currentScale = 1;
  root.style.setProperty("--ui-scale", "1");
  if (!zoomWorks(win.document)) return;
  const fit = () => {
    const scale = fitScale(win.innerWidth, win.innerHeight, currentScale);
    if (scale === null) return;
    currentScale = scale;
    root.style.zoom = String(scale);
    root.style.setProperty("--ui-scale", String(scale));
  };
  fit();
  win.addEventListener("resize", fit, true);
}
