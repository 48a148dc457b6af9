/**
 * The VU face's geometry in its own 300 × 196 drawing: the pivot at (150, 196), angles in
 * degrees from upright (a point at angle a and radius r is (150 + r sin a, 196 − r cos a)),
 * the scale's ticks, labels, arcs and the percentage row.
 */
import { needleAngle, vuScale } from "./meterBallistics.ts";

export const FACE_WIDTH = 300;
export const FACE_HEIGHT = 196;
export const PIVOT_X = 150;
export const PIVOT_Y = 196;

export interface FacePoint {
  readonly x: number;
  readonly y: number;
}

/** The point at `angleDeg` and radius `r` about the pivot. */
export function facePoint(angleDeg: number, r: number): FacePoint {
  const a = (angleDeg * Math.PI) / 180;
  return { x: PIVOT_X + r * Math.sin(a), y: PIVOT_Y - r * Math.cos(a) };
}

/** The angle of a dB mark on the scale. */
export function dbAngle(db: number): number {
  return needleAngle(vuScale(db));
}

/** An SVG path of the arc at radius `r` from one angle to a larger one (clockwise). */
export function arcPath(fromDeg: number, toDeg: number, r: number): string {
  const a = facePoint(fromDeg, r);
  const b = facePoint(toDeg, r);
  const large = toDeg - fromDeg > 180 ? 1 : 0;
  return `M${a.x.toFixed(2)} ${a.y.toFixed(2)}A${r} ${r} 0 ${large} 1 ${b.x.toFixed(2)} ${b.y.toFixed(2)}`;
}

export interface Tick {
  readonly from: FacePoint;
  readonly to: FacePoint;
  readonly width: number;
  /** Above 0 VU: drawn red. */
  readonly hot: boolean;
}

export interface Label {
  readonly at: FacePoint;
  readonly text: string;
  readonly hot: boolean;
}

const MAJOR_DB = [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3];
const MINOR_DB = [-18, -16, -14, -12, -9, -8, -6, -4];
const PERCENTS = [0, 20, 40, 60, 80, 100];

/** Major ticks from radius 122 to 134; 2.4 wide at 0 VU, else 1.6. */
export const majorTicks: readonly Tick[] = MAJOR_DB.map((db) => ({
  from: facePoint(dbAngle(db), 122),
  to: facePoint(dbAngle(db), 134),
  width: db === 0 ? 2.4 : 1.6,
  hot: db > 0,
}));

/** Minor ticks from radius 127 to 134. */
export const minorTicks: readonly Tick[] = MINOR_DB.map((db) => ({
  from: facePoint(dbAngle(db), 127),
  to: facePoint(dbAngle(db), 134),
  width: 1,
  hot: false,
}));

/** The dB labels at radius 148: the size of negative marks, "+1" to "+3" above 0. */
export const majorLabels: readonly Label[] = MAJOR_DB.map((db) => ({
  at: facePoint(dbAngle(db), 148),
  text: db > 0 ? `+${db}` : String(Math.abs(db)),
  hot: db > 0,
}));

/** The percentage row at radius 110: p % of 0 VU sits at 20 log10(p ÷ 100) dB, 0 % at −20 dB. */
export const percentLabels: readonly Label[] = PERCENTS.map((percent) => ({
  at: facePoint(dbAngle(percent === 0 ? -20 : 20 * Math.log10(percent / 100)), 110),
  text: String(percent),
  hot: false,
}));

/** The dark arc from the left stop to 0 VU (radius 132) and the red one on to the right stop. */
export const coolArc = arcPath(dbAngle(-20), dbAngle(0), 132);
export const hotArc = arcPath(dbAngle(0), dbAngle(3), 133);
