/**
 * The meters' arithmetic, free of drawing: the VU scale and needle angle, the needle's
 * ballistics (a fast-attack envelope driving a damped spring, so it overshoots a little as a
 * moving-coil needle does), the VU peak lamp, and the LED peak meter's fall, hold and clip lamp.
 * Times are seconds (dt) and milliseconds (clocks); levels are linear unless named dB.
 */

/** The VU scale's ends, dB. */
export const VU_MIN_DB = -20;
export const VU_MAX_DB = 3;
/** The needle's swing either side of upright, degrees. */
export const NEEDLE_HALF_SWING_DEG = 52;
/** An RMS of this reads 0 VU. */
export const VU_REFERENCE_RMS = 0.5;
/** How far past the stops the needle is drawn. */
export const NEEDLE_MIN = -0.02;
export const NEEDLE_MAX = 1.06;
/** The envelope's release time constant, seconds. */
const ENVELOPE_RELEASE_SEC = 0.35;
/** The needle spring's natural frequency (rad/s) and damping ratio: a slight overshoot. */
const SPRING_OMEGA = 21;
const SPRING_DAMPING = 0.65;
/** A measured peak at or above this lights the peak lamps and the LED clip lamp. */
export const FULL_SCALE_PEAK = 0.9995;
export const VU_LAMP_MS = 260;

/** The LED meter's range, its fall and its hold. */
export const LED_FLOOR_DB = -48;
export const LED_SILENCE_DB = -120;
export const LED_FALL_DB_PER_SEC = 26;
export const LED_HOLD_MS = 1200;
export const LED_CLIP_MS = 1000;

/** The VU scale value 0..1 of a dB value: ((dB + 20) ÷ 23)^1.55 between −20 and +3 dB. */
export function vuScale(db: number): number {
  if (!(db > VU_MIN_DB)) return 0;
  if (db >= VU_MAX_DB) return 1;
  return Math.pow((db - VU_MIN_DB) / (VU_MAX_DB - VU_MIN_DB), 1.55);
}

/** The needle's angle for a scale value, degrees from upright (−52 at the left stop). */
export function needleAngle(value: number): number {
  return -NEEDLE_HALF_SWING_DEG + 2 * NEEDLE_HALF_SWING_DEG * value;
}

/** Where the needle heads for an RMS level: 0 VU at an RMS of 0.5. */
export function vuTarget(rms: number): number {
  return vuScale(20 * Math.log10(rms / VU_REFERENCE_RMS + 0.000001));
}

/** The scale value of 0 VU, past which the peak lamp lights. */
export const VU_ZERO = vuScale(0);

/** One VU needle: its envelope, position and velocity, and its peak lamp. */
export class VuNeedle {
  envelope = 0;
  position = 0;
  velocity = 0;
  private lampAtMs = -Infinity;

  /** Advances by `dt` seconds (at most 0.05) towards the level of `rms`, with `peak` measured. */
  step(rms: number, peak: number, dt: number, nowMs: number): void {
    const target = vuTarget(rms);
    this.envelope = Math.max(target, this.envelope * Math.exp(-dt / ENVELOPE_RELEASE_SEC));
    this.velocity +=
      (SPRING_OMEGA * SPRING_OMEGA * (this.envelope - this.position) -
        2 * SPRING_DAMPING * SPRING_OMEGA * this.velocity) *
      dt;
    this.position += this.velocity * dt;
    if (this.shown > VU_ZERO || peak >= FULL_SCALE_PEAK) this.lampAtMs = nowMs;
  }

  /** The needle as drawn: the position within −0.02..1.06. */
  get shown(): number {
    return Math.min(NEEDLE_MAX, Math.max(NEEDLE_MIN, this.position));
  }

  /** Lit for 260 ms after the last trigger. */
  lampOn(nowMs: number): boolean {
    return nowMs - this.lampAtMs < VU_LAMP_MS;
  }

  /** At the left stop, still, with its lamp out: further silent steps draw nothing new. */
  atRest(nowMs: number): boolean {
    return (
      this.envelope < REST_EPSILON &&
      this.position < REST_EPSILON &&
      Math.abs(this.velocity) < REST_EPSILON &&
      !this.lampOn(nowMs)
    );
  }
}

/** Below this a needle's envelope, position and speed no longer move it by a visible amount. */
const REST_EPSILON = 0.0005;

/** The bar fraction of a dB value on the LED meter: −48 dB at 0, 0 dBFS at 1. */
export function ledFraction(db: number): number {
  return Math.min(1, Math.max(0, (db - LED_FLOOR_DB) / -LED_FLOOR_DB));
}

/** One LED row: the shown level falling at 26 dB/s, the hold marker and the clip lamp. */
export class LedChannel {
  shownDb = LED_SILENCE_DB;
  holdDb = LED_SILENCE_DB;
  private holdAtMs = 0;
  private clipAtMs = -Infinity;

  step(peak: number, dt: number, nowMs: number): void {
    const db = peak > 0.000001 ? 20 * Math.log10(peak) : LED_SILENCE_DB;
    this.shownDb = Math.max(db, this.shownDb - LED_FALL_DB_PER_SEC * dt);
    if (this.shownDb >= this.holdDb || nowMs - this.holdAtMs > LED_HOLD_MS) {
      this.holdDb = this.shownDb;
      this.holdAtMs = nowMs;
    }
    if (peak >= FULL_SCALE_PEAK) this.clipAtMs = nowMs;
  }

  /** Red for 1000 ms after a sample of 0.9995 or more. */
  clipOn(nowMs: number): boolean {
    return nowMs - this.clipAtMs < LED_CLIP_MS;
  }

  /** Dark below the floor, the hold marker with it, the clip lamp out. */
  atRest(nowMs: number): boolean {
    return this.shownDb <= LED_FLOOR_DB && this.holdDb <= LED_FLOOR_DB && !this.clipOn(nowMs);
  }
}

/** Frames measured per channel and frame, centred on the current frame. */
export const MEASURE_FRAMES = 2048;

/**
 * RMS and peak of the 2048 frames starting 1024 before `frame`, clipped to the buffer, of
 * channel `channel` (the buffer's last channel when it has fewer). 0 and 0 when nothing of the
 * window lies inside the buffer.
 */
export function measureWindow(
  data: readonly Float32Array[],
  channel: number,
  frame: number,
): { rms: number; peak: number } {
  const samples = data[Math.min(channel, data.length - 1)];
  if (!samples) return { rms: 0, peak: 0 };
  const from = Math.max(0, Math.floor(frame) - MEASURE_FRAMES / 2);
  const to = Math.min(samples.length, Math.floor(frame) + MEASURE_FRAMES / 2);
  let sum = 0;
  let peak = 0;
  for (let i = from; i < to; i++) {
    const v = samples[i];
    sum += v * v;
    const a = v < 0 ? -v : v;
    if (a > peak) peak = a;
  }
  return to > from ? { rms: Math.sqrt(sum / (to - from)), peak } : { rms: 0, peak: 0 };
}
