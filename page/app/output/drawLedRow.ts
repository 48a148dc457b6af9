/**
 * Draws one LED row on a canvas: 48 segments with 1.5 px gaps, green up to 75 % of the width,
 * yellow to 93.75 %, red beyond; the lit part covers the level's fraction and the unlit
 * segments show the same zones faintly; the hold marker is one segment, pale green, yellow
 * above −12 dB and red above −3 dB. Sizes are CSS pixels; the caller scales the context.
 */
export const LED_SEGMENTS = 48;
export const LED_GAP_PX = 1.5;
/** Where the yellow and red zones start, as fractions of the bar. */
export const WARM_FROM = 0.75;
export const HOT_FROM = 0.9375;

const LIT = ["#3fcf86", "#f2c53d", "#ff4b3e"] as const;
const HOLD = ["#b8f2d2", "#f2c53d", "#ff4b3e"] as const;
const UNLIT_ALPHA = 0.13;

/** The zone (0 green, 1 yellow, 2 red) of the segment starting at `fraction` of the bar. */
function zoneOf(segment: number): 0 | 1 | 2 {
  const from = segment / LED_SEGMENTS;
  return from >= HOT_FROM ? 2 : from >= WARM_FROM ? 1 : 0;
}

/** The hold marker's segment and colour zone, or null below the bar. */
export function holdSegment(holdFraction: number): { segment: number; zone: 0 | 1 | 2 } | null {
  if (!(holdFraction > 0)) return null;
  const segment = Math.min(LED_SEGMENTS - 1, Math.floor(holdFraction * LED_SEGMENTS));
  const zone = holdFraction > HOT_FROM ? 2 : holdFraction > WARM_FROM ? 1 : 0;
  return { segment, zone };
}

export function drawLedRow(
  ctx: CanvasRenderingContext2D,
  widthPx: number,
  heightPx: number,
  levelFraction: number,
  holdFraction: number,
): void {
  ctx.clearRect(0, 0, widthPx, heightPx);
  const segment = (widthPx - (LED_SEGMENTS - 1) * LED_GAP_PX) / LED_SEGMENTS;
  if (!(segment > 0)) return;
  const litTo = Math.min(1, Math.max(0, levelFraction)) * widthPx;
  for (let i = 0; i < LED_SEGMENTS; i++) {
    const x = i * (segment + LED_GAP_PX);
    const colour = LIT[zoneOf(i)];
    ctx.fillStyle = colour;
    ctx.globalAlpha = UNLIT_ALPHA;
    ctx.fillRect(x, 0, segment, heightPx);
    const lit = Math.min(segment, litTo - x);
    if (lit > 0) {
      ctx.globalAlpha = 1;
      ctx.fillRect(x, 0, lit, heightPx);
    }
  }
  const hold = holdSegment(holdFraction);
  if (hold) {
    ctx.globalAlpha = 1;
    ctx.fillStyle = HOLD[hold.zone];
    ctx.fillRect(hold.segment * (segment + LED_GAP_PX), 0, segment, heightPx);
  }
  ctx.globalAlpha = 1;
}
