/**
 * The LED peak meter under the phrase view: a row per channel (its letter, a bar of 48
 * segments drawn on a canvas, a clip lamp) and the scale row. Each animation frame the meter
 * loop's levels are drawn onto the canvases, and only when what a row shows has changed; the
 * clip lamps change their state attribute only when they switch.
 */
import { createRef } from "preact";
import { useEffect, useState } from "preact/hooks";
import { ledFraction } from "./meterBallistics.ts";
import type { MeterLoop } from "./meterLoop.ts";
import { drawLedRow, holdSegment } from "./drawLedRow.ts";
import "./LedMeter.css";

export const LED_TITLE =
  "Output level, left and right — peak, in dBFS. The marker holds the latest peak; the lamp at the end lights on a full-scale sample.";

/** The scale row's marks and where they sit on the bar, percent. */
const SCALE: readonly [string, number][] = [
  ["-48", 0],
  ["-36", 25],
  ["-24", 50],
  ["-18", 62.5],
  ["-12", 75],
  ["-9", 81.25],
  ["-6", 87.5],
  ["-3", 93.75],
  ["0", 100],
];

export function LedMeter({ loop }: { loop: MeterLoop }) {
  // Made once: the drawing effect below keeps them for the screen's life.
  const [bars] = useState(() => [createRef<HTMLCanvasElement>(), createRef<HTMLCanvasElement>()]);
  const [clips] = useState(() => [createRef<HTMLSpanElement>(), createRef<HTMLSpanElement>()]);

  useEffect(() => {
    const shown: string[] = ["", ""];
    const clipShown: (boolean | null)[] = [null, null];
    let sized = false;
    // The bars' CSS sizes, read when sizing (never per frame, which would force a layout).
    const cssSize = [
      { width: 0, height: 0 },
      { width: 0, height: 0 },
    ];
    const size = () => {
      const uiScale =
        Number(getComputedStyle(document.documentElement).getPropertyValue("--ui-scale")) || 1;
      const scale = (window.devicePixelRatio || 1) * uiScale;
      bars.forEach((bar, c) => {
        const canvas = bar.current;
        if (!canvas) return;
        cssSize[c] = { width: canvas.clientWidth, height: canvas.clientHeight };
        canvas.width = Math.max(1, Math.round(cssSize[c].width * scale));
        canvas.height = Math.max(1, Math.round(cssSize[c].height * scale));
      });
      shown.fill("");
      sized = true;
    };
    const draw = () => {
      if (!sized) size();
      for (let c = 0; c < 2; c++) {
        const canvas = bars[c].current;
        const channel = loop.led[c];
        const ctx = canvas?.getContext("2d");
        if (canvas && ctx) {
          const { width, height } = cssSize[c];
          const level = ledFraction(channel.shownDb);
          const hold = ledFraction(channel.holdDb);
          // What the row shows, to half a pixel: redrawn only when that changes.
          const marker = holdSegment(hold);
          const key = `${Math.round(level * width * 2)}|${marker ? marker.segment * 3 + marker.zone : -1}`;
          if (key !== shown[c]) {
            shown[c] = key;
            ctx.setTransform(
              canvas.width / Math.max(1, width),
              0,
              0,
              canvas.height / Math.max(1, height),
              0,
              0,
            );
            drawLedRow(ctx, width, height, level, hold);
          }
        }
        const clip = channel.clipOn(loop.nowMs);
        if (clip !== clipShown[c]) {
          clipShown[c] = clip;
          clips[c].current?.setAttribute("data-on", String(clip));
        }
      }
    };
    const resize = () => {
      sized = false;
      draw();
    };
    window.addEventListener("resize", resize);
    draw();
    const stop = loop.onFrame(draw);
    return () => {
      stop();
      window.removeEventListener("resize", resize);
    };
  }, [loop, bars, clips]);

  const row = (c: 0 | 1) => (
    <div class="led-meter__row">
      <span class="led-meter__name">{c === 0 ? "L" : "R"}</span>
      <canvas ref={bars[c]} class="led-meter__bar" />
      <span ref={clips[c]} class="led-meter__clip" data-on="false" />
    </div>
  );
  return (
    <div class="led-meter" role="img" aria-label="Output level meter" title={LED_TITLE}>
      {row(0)}
      {row(1)}
      <div class="led-meter__scale" aria-hidden="true">
        <span class="led-meter__name" />
        <span class="led-meter__marks">
          {SCALE.map(([text, percent], i) => (
            <span
              key={text}
              class="led-meter__mark"
              data-edge={i === 0 ? "start" : i === SCALE.length - 1 ? "end" : undefined}
              style={{ left: `${percent}%` }}
            >
              {text}
            </span>
          ))}
        </span>
        <span class="led-meter__unit">dB</span>
      </div>
    </div>
  );
}
