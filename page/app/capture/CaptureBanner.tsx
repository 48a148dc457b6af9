/**
 * The capture strip shown above the transport while a take runs: a dark well with the take's
 * level so far (the native side's peaks, newest last) on a faint centre line, and a blinking red
 * dot where the take grows. The peaks arrive with every state push; the canvas and the dot are
 * redrawn straight from the signal, so the screen itself never re-renders for them.
 */
import { useSignalEffect } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { usePageStore } from "../screen/pageContext.ts";
import { uiScale } from "../shell/uiScaler.ts";
import { BANNER_HEIGHT, BANNER_WIDTH, bannerBars, bannerDotX } from "./captureBanner.ts";
import "./CaptureBanner.css";

function draw(canvas: HTMLCanvasElement, peaks: readonly number[]): void {
  const ratio = (window.devicePixelRatio || 1) * uiScale();
  const widthPx = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const heightPx = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== widthPx) canvas.width = widthPx;
  if (canvas.height !== heightPx) canvas.height = heightPx;
  const ctx = canvas.getContext("2d");
  if (!ctx) return;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, widthPx, heightPx);
  // Drawing units: 600 across, 36 down.
  ctx.setTransform(widthPx / BANNER_WIDTH, 0, 0, heightPx / BANNER_HEIGHT, 0, 0);
  ctx.globalAlpha = 1;
  ctx.fillStyle = "rgba(224, 164, 59, 0.14)";
  ctx.fillRect(0, BANNER_HEIGHT / 2 - 0.25, BANNER_WIDTH, 0.5);
  for (const bar of bannerBars(peaks)) {
    ctx.globalAlpha = bar.opacity;
    ctx.fillStyle = bar.color;
    ctx.fillRect(bar.x, bar.y, bar.width, bar.height);
  }
  ctx.globalAlpha = 1;
}

export function CaptureBanner() {
  const { capturePeaks } = usePageStore().native;
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const dotRef = useRef<HTMLSpanElement>(null);

  const redraw = (peaks: readonly number[]) => {
    if (canvasRef.current) draw(canvasRef.current, peaks);
    if (dotRef.current)
      dotRef.current.style.left = `${(bannerDotX(peaks.length) / BANNER_WIDTH) * 100}%`;
  };

  useSignalEffect(() => redraw(capturePeaks.value));

  // The canvas's pixel size follows the window (zoom and device pixel ratio).
  useEffect(() => {
    const onResize = () => redraw(capturePeaks.peek());
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [capturePeaks]);

  return (
    <div class="fp-well capture-banner" role="img" aria-label="Level of the take so far">
      <div class="capture-banner__drawing">
        <canvas ref={canvasRef} class="capture-banner__canvas" />
        <span ref={dotRef} class="capture-banner__dot" />
      </div>
    </div>
  );
}
