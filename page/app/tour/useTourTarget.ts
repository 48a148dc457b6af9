/**
 * Follows a tour step's target on the screen: the element with that `data-tour` mark, scrolled
 * into view as little as needed when the step opens, measured then, again on the next animation
 * frame (after layout settles), on every window resize and on every scroll anywhere in the page.
 * Answers the highlight box and the window size in page units (the zoom divided out).
 */
import { useEffect, useState } from "preact/hooks";
import { uiScale } from "../shell/uiScaler.ts";
import { highlightBox, type Box, type Viewport } from "./tourPlacement.ts";

export interface TourGeometry {
  /** Null when the target is missing or takes no room on the screen. */
  readonly highlight: Box | null;
  readonly viewport: Viewport;
}

function findTarget(mark: string): Element | null {
  return document.querySelector(`[data-tour="${CSS.escape(mark)}"]`);
}

function measure(mark: string): TourGeometry {
  const zoom = uiScale();
  const viewport = { width: window.innerWidth / zoom, height: window.innerHeight / zoom };
  const rect = findTarget(mark)?.getBoundingClientRect();
  if (!rect || (rect.width === 0 && rect.height === 0)) return { highlight: null, viewport };
  return { highlight: highlightBox(rect, zoom), viewport };
}

function sameBox(a: Box | null, b: Box | null): boolean {
  if (!a || !b) return a === b;
  return a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height;
}

function sameGeometry(a: TourGeometry, b: TourGeometry): boolean {
  return (
    sameBox(a.highlight, b.highlight) &&
    a.viewport.width === b.viewport.width &&
    a.viewport.height === b.viewport.height
  );
}

export function useTourTarget(mark: string): TourGeometry {
  const [geometry, setGeometry] = useState<TourGeometry>(() => measure(mark));

  useEffect(() => {
    findTarget(mark)?.scrollIntoView({ block: "nearest", inline: "nearest" });
    const update = () => {
      const next = measure(mark);
      setGeometry((previous) => (sameGeometry(previous, next) ? previous : next));
    };
    update();
    const frame = requestAnimationFrame(update);
    window.addEventListener("resize", update);
    // Scroll events do not bubble; the capture phase at the window sees every scroller's.
    window.addEventListener("scroll", update, true);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", update);
      window.removeEventListener("scroll", update, true);
    };
  }, [mark]);

  return geometry;
}
