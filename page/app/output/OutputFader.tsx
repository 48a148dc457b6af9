/**
 * The output fader: a horizontal slider ("Output level", −60 to +6 dB) with its dB scale row,
 * a 26 px track with ticks and a groove, and the cap. Keys and the wheel step it by 0.5 dB
 * (0.1 with Shift), a double-click returns it to 0 dB, a press on the track jumps there and a
 * press on the cap does not; dragging moves it by the pointer's travel over the track's width
 * (a fifth of that with Shift), with the horizontal-resize cursor over the whole window.
 *
 * The cap, the accessible value and the writing state are written to the elements by signal
 * effects, so the automation can move the fader every frame without rendering anything.
 */
import { useSignalEffect } from "@preact/signals";
import { useCallback, useEffect, useRef } from "preact/hooks";
import { ariaDb, dbToFader, faderToDb, formatDb } from "./levelScale.ts";
import type { OutputLevel } from "./outputLevel.ts";
import "./OutputFader.css";

export const FADER_TITLE = "Output level · double-click for 0 dB · Shift drags fine";
/** Share of the pointer's travel a Shift drag moves the fader. */
export const FINE_DRAG = 0.2;
/** Set on the document element while the fader is dragged: the resize cursor everywhere. */
const DRAGGING_CLASS = "output-fader-dragging";

/** The scale's marks: text and dB ("∞" sits at the left end). */
const MARKS: readonly { text: string; db: number }[] = [
  { text: "40", db: -40 },
  { text: "20", db: -20 },
  { text: "10", db: -10 },
  { text: "5", db: -5 },
  { text: "0", db: 0 },
  { text: "+6", db: 6 },
];

export function OutputFader({ level }: { level: OutputLevel }) {
  const slider = useRef<HTMLDivElement>(null);
  const cap = useRef<HTMLDivElement>(null);
  const rail = useRef<HTMLDivElement>(null);
  const drag = useRef<{ pointerId: number; lastX: number } | null>(null);

  // The cap and the accessible value follow the shown value; the cap turns red while writing.
  useSignalEffect(() => {
    const shown = level.shown.value;
    const element = slider.current;
    if (!element) return;
    // The rail spans the track, so a percentage of its own width is one of the track's.
    rail.current?.style.setProperty("transform", `translateX(${(shown * 100).toFixed(3)}%)`);
    element.setAttribute("aria-valuenow", String(ariaDb(shown)));
    element.setAttribute("aria-valuetext", `${formatDb(faderToDb(shown))} dB`);
  });
  useSignalEffect(() => {
    cap.current?.setAttribute("data-writing", String(level.writing.value));
  });

  const endDrag = useCallback(() => {
    if (!drag.current) return;
    drag.current = null;
    document.documentElement.classList.remove(DRAGGING_CLASS);
    level.release();
  }, [level]);
  // Leaving the screen mid-drag lets go of the fader and the window cursor.
  useEffect(() => endDrag, [endDrag]);

  const onPointerDown = (event: PointerEvent) => {
    if (event.button !== 0) return;
    const element = event.currentTarget as HTMLDivElement;
    event.preventDefault();
    element.focus();
    level.grab();
    const onCap = cap.current?.contains(event.target as Node) ?? false;
    const box = element.getBoundingClientRect();
    if (!onCap && box.width > 0) level.setPosition((event.clientX - box.left) / box.width);
    drag.current = { pointerId: event.pointerId, lastX: event.clientX };
    element.setPointerCapture?.(event.pointerId);
    document.documentElement.classList.add(DRAGGING_CLASS);
  };

  const onPointerMove = (event: PointerEvent) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const width = (event.currentTarget as HTMLDivElement).getBoundingClientRect().width;
    const dx = event.clientX - current.lastX;
    current.lastX = event.clientX;
    if (width > 0 && dx !== 0)
      level.setPosition(level.position.peek() + (dx / width) * (event.shiftKey ? FINE_DRAG : 1));
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const fine = event.shiftKey;
    switch (event.key) {
      case "ArrowRight":
      case "ArrowUp":
        level.step(1, fine);
        break;
      case "ArrowLeft":
      case "ArrowDown":
        level.step(-1, fine);
        break;
      case "Home":
        level.setPosition(0);
        break;
      case "End":
        level.setPosition(1);
        break;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
  };

  const onWheel = (event: WheelEvent) => {
    const amount = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : -event.deltaY;
    if (amount === 0) return;
    event.preventDefault();
    level.step(Math.sign(amount), event.shiftKey);
  };

  return (
    <div class="output-fader">
      <div class="output-fader__scale" aria-hidden="true">
        <span class="output-fader__mark" style={{ left: "0%" }}>
          ∞
        </span>
        {MARKS.map((mark) => (
          <span
            key={mark.text}
            class="output-fader__mark"
            data-unity={mark.db === 0}
            style={{ left: `${dbToFader(mark.db) * 100}%` }}
          >
            {mark.text}
          </span>
        ))}
      </div>
      <div
        ref={slider}
        class="output-fader__track"
        role="slider"
        tabIndex={0}
        aria-label="Output level"
        aria-orientation="horizontal"
        aria-valuemin={-60}
        aria-valuemax={6}
        title={FADER_TITLE}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        onLostPointerCapture={endDrag}
        onDblClick={() => level.toUnity()}
        onKeyDown={onKeyDown}
        onWheel={onWheel}
      >
        <div class="output-fader__groove" />
        {MARKS.map((mark) => (
          <span
            key={mark.text}
            class="output-fader__tick"
            data-unity={mark.db === 0}
            style={{ left: `${dbToFader(mark.db) * 100}%` }}
          />
        ))}
        <div ref={rail} class="output-fader__rail">
          <div ref={cap} class="output-fader__cap" data-writing="false" />
        </div>
      </div>
    </div>
  );
}
