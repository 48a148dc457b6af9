/**
 * The output fader's scale: positions 0..1 (what is stored and drawn) against decibels (what is
 * shown) and linear gain (what is applied). The curve is piecewise linear through fixed points,
 * so the musically useful range (−20..+6 dB) takes most of the fader's travel.
 */

/** The fader position of 0 dB. */
export const UNITY_POSITION = 0.78;
/** Positions at or below this are silence (minus infinity dB). */
export const SILENT_POSITION = 0.005;
/** The loudest the fader goes, dB. */
export const MAX_DB = 6;
/** What a step starts from when the fader sits at minus infinity, dB. */
const STEP_FLOOR_DB = -61;
/** dB moved by one step of the keys or the wheel; with Shift. */
export const STEP_DB = 0.5;
export const FINE_STEP_DB = 0.1;

/** The curve's fixed points: position → dB, rising. */
const POINTS: readonly (readonly [number, number])[] = [
  [0.06, -60],
  [0.18, -40],
  [0.36, -20],
  [0.52, -10],
  [0.64, -5],
  [0.78, 0],
  [1, 6],
];

/** A position as the fader holds it: 0..1, and 0 for anything that is not a number. */
export function clampPosition(position: number): number {
  return Number.isFinite(position) ? Math.min(1, Math.max(0, position)) : 0;
}

/** dB of a fader position; minus infinity at or below 0.005 (−80 dB at 0 is never reached). */
export function faderToDb(position: number): number {
  const p = clampPosition(position);
  if (p <= SILENT_POSITION) return -Infinity;
  const [firstPos, firstDb] = POINTS[0];
  // Below the first point the first segment's 20 dB span continues down to −80 dB at 0.
  if (p < firstPos) return firstDb - (1 - p / firstPos) * 20;
  for (let k = 1; k < POINTS.length; k++) {
    const [p1, d1] = POINTS[k];
    if (p <= p1) {
      const [p0, d0] = POINTS[k - 1];
      return d0 + ((p - p0) / (p1 - p0)) * (d1 - d0);
    }
  }
  return MAX_DB;
}

/**
 * The position of a dB value: 0 for minus infinity, anything not finite and −80 dB or less;
 * at least 0.006 between −80 and −60 dB (so a quiet value never falls into the silent range);
 * 1 above +6 dB.
 */
export function dbToFader(db: number): number {
  if (!Number.isFinite(db) || db <= -80) return 0;
  const [firstPos, firstDb] = POINTS[0];
  if (db < firstDb) return Math.max(0.006, firstPos * (1 - (firstDb - db) / 20));
  for (let k = 1; k < POINTS.length; k++) {
    const [p1, d1] = POINTS[k];
    if (db <= d1) {
      const [p0, d0] = POINTS[k - 1];
      return p0 + ((db - d0) / (d1 - d0)) * (p1 - p0);
    }
  }
  return 1;
}

/** Linear gain of a position: 10^(dB / 20), and 0 for silence. */
export function faderToGain(position: number): number {
  const db = faderToDb(position);
  return db === -Infinity ? 0 : Math.pow(10, db / 20);
}

/**
 * dB as the readouts show it: "−∞", else one decimal with "+" above 0, the minus sign "−" (not
 * a hyphen) below 0 and no sign at exactly 0 after rounding: "+6.0", "0.0", "−3.5".
 */
export function formatDb(db: number): string {
  if (db === -Infinity || Number.isNaN(db)) return "−∞";
  const tenths = Math.round(db * 10); // halves up, as everywhere on the page
  if (tenths === 0) return "0.0";
  const text = (Math.abs(tenths) / 10).toFixed(1);
  return tenths > 0 ? `+${text}` : `−${text}`;
}

/** The slider's accessible value: dB rounded to 0.1, never below −60 (silence reads −60). */
export function ariaDb(position: number): number {
  const db = faderToDb(position);
  return Math.max(-60, Math.round(db * 10) / 10);
}

/**
 * One step of the keys or the wheel from `position`: its dB (−61 at silence) moved by 0.5 dB
 * (0.1 with `fine`) in `direction`'s sign, capped at +6 dB, back to a position. A step down
 * never raises the fader: from silence (read as −61 dB) it stays silent rather than jumping up
 * to −61.5 dB.
 */
export function stepPosition(position: number, direction: number, fine: boolean): number {
  if (direction === 0 || Number.isNaN(direction)) return clampPosition(position);
  const from = faderToDb(position);
  const size = fine ? FINE_STEP_DB : STEP_DB;
  const db = (from === -Infinity ? STEP_FLOOR_DB : from) + Math.sign(direction) * size;
  const next = clampPosition(dbToFader(Math.min(MAX_DB, db)));
  return direction < 0 ? Math.min(next, clampPosition(position)) : next;
}
