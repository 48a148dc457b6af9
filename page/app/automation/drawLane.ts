/**
 * Draws the level lane over the phrase's waveform area: a dashed line at the unity position and
 * the lane as a filled area under a 2 px line through the slot centres, in the readout colour,
 * or red while writing; dimmed while Read is off. Sizes are CSS pixels; the caller scales the
 * context.
 */
import { UNITY_POSITION } from "../output/levelScale.ts";
import { LANE_SLOTS, type LevelLane } from "./levelLane.ts";

export const WRITING_AREA = "rgba(255,74,58,0.10)";
export const WRITING_LINE = "#ff5a4a";
/** The area's opacity in the readout colour (the writing colour carries its own). */
const AREA_ALPHA = 0.1;
/** With Read off the area and the line are dimmed to these opacities. */
const READ_OFF_AREA = 0.4;
const READ_OFF_LINE = 0.35;

export interface LanePicture {
  readonly lane: LevelLane | null;
  readonly writing: boolean;
  readonly read: boolean;
  /** The readout colour, as a CSS colour. */
  readonly colour: string;
}

/** The y of a fader position in an area `heightPx` high: the top is 1, the bottom 0. */
export function laneY(value: number, heightPx: number): number {
  return (1 - value) * heightPx;
}

export function drawLane(
  ctx: CanvasRenderingContext2D,
  widthPx: number,
  heightPx: number,
  picture: LanePicture,
): void {
  ctx.clearRect(0, 0, widthPx, heightPx);
  const unity = Math.round(laneY(UNITY_POSITION, heightPx)) + 0.5;
  ctx.save();
  ctx.globalAlpha = 0.55;
  ctx.strokeStyle = picture.colour;
  ctx.lineWidth = 1;
  ctx.setLineDash([4, 4]);
  ctx.beginPath();
  ctx.moveTo(0, unity);
  ctx.lineTo(widthPx, unity);
  ctx.stroke();
  ctx.restore();

  const { lane } = picture;
  if (!lane) return;
  // The area: the line's path closed along the bottom.
  traceLane(ctx, lane, widthPx, heightPx);
  ctx.lineTo(widthPx, heightPx);
  ctx.lineTo(0, heightPx);
  ctx.closePath();
  ctx.globalAlpha = (picture.writing ? 1 : AREA_ALPHA) * (picture.read ? 1 : READ_OFF_AREA);
  ctx.fillStyle = picture.writing ? WRITING_AREA : picture.colour;
  ctx.fill();

  traceLane(ctx, lane, widthPx, heightPx);
  ctx.globalAlpha = picture.read ? 1 : READ_OFF_LINE;
  ctx.strokeStyle = picture.writing ? WRITING_LINE : picture.colour;
  ctx.lineWidth = 2;
  ctx.lineJoin = "round";
  ctx.stroke();
  ctx.globalAlpha = 1;
}

/** Begins a path through the slot centres, held flat out to both edges. */
function traceLane(
  ctx: CanvasRenderingContext2D,
  lane: LevelLane,
  widthPx: number,
  heightPx: number,
): void {
  const step = widthPx / LANE_SLOTS;
  ctx.beginPath();
  ctx.moveTo(0, laneY(lane[0], heightPx));
  for (let k = 0; k < LANE_SLOTS; k++) ctx.lineTo((k + 0.5) * step, laneY(lane[k], heightPx));
  ctx.lineTo(widthPx, laneY(lane[LANE_SLOTS - 1], heightPx));
}
