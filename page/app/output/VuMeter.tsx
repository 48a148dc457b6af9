/**
 * One VU face ("L" or "R"): the warm scale with its arcs, ticks and labels, the needle, the
 * lamp glow and the peak lamp, drawn in the face's own 300 × 196 units and keeping that shape.
 * The face is rendered once; each animation frame the meter loop's needle position is written
 * straight to the needle layer's rotation (about the pivot, the face's bottom centre), the
 * glow's opacity and the lamp's state, and only when they change.
 */
import { useEffect, useId, useRef } from "preact/hooks";
import { needleAngle } from "./meterBallistics.ts";
import type { MeterLoop } from "./meterLoop.ts";
import {
  coolArc,
  FACE_HEIGHT,
  FACE_WIDTH,
  hotArc,
  majorLabels,
  majorTicks,
  minorTicks,
  percentLabels,
  PIVOT_X,
  type Tick,
} from "./vuFace.ts";
import "./VuMeter.css";

const DARK = "#2a2015";
const RED = "#c03a22";
/**
 * The needle is moved when its angle changes by more than this, degrees: a tenth of a degree
 * is well under a pixel at the needle's tip at any zoom the page uses.
 */
const ANGLE_EPSILON = 0.1;
/**
 * The needle's own layer: a narrow strip of the face from above the needle's tip down to the
 * pivot, so that turned about the pivot it never leaves the face (the face needs no clipping).
 */
const NEEDLE_VIEW_BOX = `${PIVOT_X - 10} 50 20 ${FACE_HEIGHT - 50}`;
/** The glow's opacity is written when it changes by more than this. */
const GLOW_EPSILON = 0.01;

export function VuMeter({ loop, channel }: { loop: MeterLoop; channel: 0 | 1 }) {
  const id = useId().replace(/[^a-zA-Z0-9_-]/g, "");
  const needle = useRef<SVGSVGElement>(null);
  const glow = useRef<HTMLDivElement>(null);
  const lamp = useRef<SVGGElement>(null);

  useEffect(() => {
    let angle = NaN;
    let glowOpacity = NaN;
    let lampOn: boolean | null = null;
    const draw = () => {
      const meter = loop.vu[channel];
      const shown = meter.shown;
      const nextAngle = needleAngle(shown);
      if (!(Math.abs(nextAngle - angle) <= ANGLE_EPSILON)) {
        angle = nextAngle;
        needle.current?.style.setProperty("transform", `rotate(${angle.toFixed(2)}deg)`);
      }
      const nextGlow = Math.min(1, 0.75 + 0.45 * shown);
      if (!(Math.abs(nextGlow - glowOpacity) <= GLOW_EPSILON)) {
        glowOpacity = nextGlow;
        glow.current?.style.setProperty("opacity", nextGlow.toFixed(3));
      }
      const on = meter.lampOn(loop.nowMs);
      if (on !== lampOn) {
        lampOn = on;
        lamp.current?.setAttribute("data-on", String(on));
      }
    };
    draw();
    return loop.onFrame(draw);
  }, [loop, channel]);

  const viewBox = `0 0 ${FACE_WIDTH} ${FACE_HEIGHT}`;
  const glass = `zkvu-glass-${id}`;
  const blur = `zkvu-blur-${id}`;
  // Stacked layers: the face and the glow, the printed scale, the needle, then the cowl, the
  // glass and the lamp. Only the needle's rotation and the glow's opacity change per frame,
  // and both are composited, so the printed layers are painted once.
  return (
    <div class="zkvu-bezel">
      <div class="zkvu-face" aria-hidden="true">
        <div ref={glow} class="zkvu-glow" />
        <svg class="zkvu-layer" viewBox={viewBox}>
          <path d={coolArc} fill="none" stroke={DARK} stroke-width="2.2" />
          <path d={hotArc} fill="none" stroke={RED} stroke-width="5" />
          {majorTicks.map((tick, i) => (
            <TickLine key={`M${i}`} tick={tick} />
          ))}
          <g opacity="0.75">
            {minorTicks.map((tick, i) => (
              <TickLine key={`m${i}`} tick={tick} />
            ))}
          </g>
          <g class="zkvu-labels">
            {majorLabels.map((label) => (
              <text
                key={label.text}
                x={label.at.x.toFixed(2)}
                y={label.at.y.toFixed(2)}
                fill={label.hot ? RED : DARK}
              >
                {label.text}
              </text>
            ))}
          </g>
          <g class="zkvu-percent">
            {percentLabels.map((label) => (
              <text key={label.text} x={label.at.x.toFixed(2)} y={label.at.y.toFixed(2)}>
                {label.text}
              </text>
            ))}
          </g>
          <text class="zkvu-title" x="150" y="118">
            VU
          </text>
          <text class="zkvu-maker" x="150" y="136">
            HOLLOWMERE
          </text>
          <text class="zkvu-sign" x="24" y="150" fill={DARK}>
            −
          </text>
          <text class="zkvu-sign" x="268" y="150" fill={RED}>
            +
          </text>
          <text class="zkvu-channel" x="26" y="182">
            {channel === 0 ? "L" : "R"}
          </text>
        </svg>
        <svg ref={needle} class="zkvu-needle" viewBox={NEEDLE_VIEW_BOX}>
          <line
            x1={PIVOT_X + 2.5}
            y1="179"
            x2={PIVOT_X + 2.5}
            y2="62"
            stroke="#000"
            stroke-opacity="0.16"
            stroke-width="2.6"
            stroke-linecap="round"
          />
          <line
            x1={PIVOT_X}
            y1="178"
            x2={PIVOT_X}
            y2="60"
            stroke="#1a1207"
            stroke-width="2.1"
            stroke-linecap="round"
          />
        </svg>
        <svg class="zkvu-layer" viewBox={viewBox}>
          <defs>
            <linearGradient id={glass} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0" stop-color="#ffffff" stop-opacity="0.34" />
              <stop offset="1" stop-color="#ffffff" stop-opacity="0" />
            </linearGradient>
            <filter id={blur} x="-100%" y="-100%" width="300%" height="300%">
              <feGaussianBlur stdDeviation="4" />
            </filter>
          </defs>
          <path d="M98 196 C102 176 124 168 150 168 C176 168 198 176 202 196 Z" fill="#0d0a07" />
          <circle cx={PIVOT_X} cy="190" r="17" fill="#000" />
          <rect width={FACE_WIDTH} height={FACE_HEIGHT * 0.48} rx="12" fill={`url(#${glass})`} />
          <g ref={lamp} class="zkvu-lamp" data-on="false">
            <circle class="zkvu-lamp-glow" cx="276" cy="22" r="9" filter={`url(#${blur})`} />
            <circle class="zkvu-lamp-core" cx="276" cy="22" r="5" />
          </g>
        </svg>
      </div>
    </div>
  );
}

function TickLine({ tick }: { tick: Tick }) {
  return (
    <line
      x1={tick.from.x.toFixed(2)}
      y1={tick.from.y.toFixed(2)}
      x2={tick.to.x.toFixed(2)}
      y2={tick.to.y.toFixed(2)}
      stroke={tick.hot ? RED : DARK}
      stroke-width={tick.width}
    />
  );
}
