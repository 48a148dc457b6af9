/**
 * The level lane over the phrase view's waveform area, and drawing it with the pointer. The
 * lane is drawn on its own canvas whenever it, Read or writing change (and on resize or a theme
 * change), and shown while a lane exists, Rec is armed or Draw is on. In Draw mode the overlay
 * takes the pointer over the whole view: a press starts a stroke, moves continue it, and clicks
 * never reach the view (no seeking, no dragging); the pointer is a crosshair.
 */
import { useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import type { OutputLevel } from "../output/outputLevel.ts";
import { useFrameEffect } from "../output/useFrameEffect.ts";
import { drawLane } from "./drawLane.ts";
import { lanePoint } from "./levelLane.ts";
import "./LaneOverlay.css";

export function LaneOverlay({ level }: { level: OutputLevel }) {
  const host = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const stroke = useRef<number | null>(null);
  /** Bumped on resize and theme changes: the lane is drawn again at the new size or colour. */
  const layout = useSignal(0);
  /**
   * The canvas's CSS size, pixel scale and the readout colour as measured at a layout tick, not
   * per drawing: while recording the lane is drawn every frame, and reading styles or sizes
   * then would force a style and layout pass in the middle of the frame.
   */
  const measured = useRef({ tick: -1, width: 0, height: 0, scale: 1, colour: "#f0c46a" });
  const draw = level.draw.value;

  useEffect(() => {
    const relayout = () => layout.value++;
    window.addEventListener("resize", relayout);
    // The readout colour follows the theme.
    const themes = new MutationObserver(relayout);
    themes.observe(document.documentElement, { attributeFilter: ["data-theme"] });
    return () => {
      window.removeEventListener("resize", relayout);
      themes.disconnect();
    };
  }, [layout]);

  // Drawn in the frame that changed the lane (recorded or played in the meter loop's frame).
  useFrameEffect(() => {
    const tick = layout.value;
    const shown = level.laneShown.value;
    const lane = level.lane.value;
    const writing = level.writing.value;
    const read = level.read.value;
    const element = canvas.current;
    if (!element) return;
    const display = shown ? "block" : "none";
    if (element.style.display !== display) element.style.display = display;
    const ctx = element.getContext("2d");
    if (!shown || !ctx) return;
    if (measured.current.tick !== tick || measured.current.width === 0) {
      const uiScale =
        Number(getComputedStyle(document.documentElement).getPropertyValue("--ui-scale")) || 1;
      measured.current = {
        tick,
        width: element.clientWidth,
        height: element.clientHeight,
        scale: (window.devicePixelRatio || 1) * uiScale,
        colour: host.current ? getComputedStyle(host.current).color : measured.current.colour,
      };
    }
    const { width, height, scale, colour } = measured.current;
    const pixelWidth = Math.max(1, Math.round(width * scale));
    const pixelHeight = Math.max(1, Math.round(height * scale));
    if (element.width !== pixelWidth) element.width = pixelWidth;
    if (element.height !== pixelHeight) element.height = pixelHeight;
    ctx.setTransform(
      pixelWidth / Math.max(1, width),
      0,
      0,
      pixelHeight / Math.max(1, height),
      0,
      0,
    );
    drawLane(ctx, width, height, { lane, writing, read, colour });
  });

  const pointAt = (event: PointerEvent) => {
    const box = canvas.current!.getBoundingClientRect();
    return lanePoint(event.clientX, event.clientY, box);
  };

  const onPointerDown = (event: PointerEvent) => {
    if (event.button !== 0 || !canvas.current) return;
    event.preventDefault();
    event.stopPropagation();
    (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
    stroke.current = event.pointerId;
    level.beginStroke(pointAt(event));
  };
  const onPointerMove = (event: PointerEvent) => {
    if (stroke.current === event.pointerId) level.continueStroke(pointAt(event));
  };
  const endStroke = () => {
    if (stroke.current === null) return;
    stroke.current = null;
    level.endStroke();
  };

  return (
    <div
      ref={host}
      class="lane-overlay"
      data-draw={draw}
      onPointerDown={draw ? onPointerDown : undefined}
      onPointerMove={draw ? onPointerMove : undefined}
      onPointerUp={endStroke}
      onPointerCancel={endStroke}
      onLostPointerCapture={endStroke}
      onClick={draw ? (event) => event.stopPropagation() : undefined}
      onDragStart={(event) => event.preventDefault()}
    >
      <canvas ref={canvas} class="lane-overlay__canvas" aria-hidden="true" />
    </div>
  );
}
