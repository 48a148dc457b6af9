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

/** The segments of each zone as one path, per bar size (made once, reused every frame). */
const zonePaths = new Map<string, readonly Path2D[]>();

function pathsFor(widthPx: number, heightPx: number, segment: number): readonly Path2D[] {
  const key = `${widthPx}x${heightPx}`;
  let paths = zonePaths.get(key);
  if (!paths) {
    const zones = [new Path2D(), new Path2D(), new Path2D()];
    for (let i = 0; i < LED_SEGMENTS; i++)
      zones[zoneOf(i)].rect(i * (segment + LED_GAP_PX), 0, segment, heightPx);
    paths = zones;
    zonePaths.clear(); // one bar size at a time is all the page has
    zonePaths.set(key, paths);
  }
  return paths;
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
  const zones = pathsFor(widthPx, heightPx, segment);
  ctx.globalAlpha = UNLIT_ALPHA;
  zones.forEach((path, zone) => {
    ctx.fillStyle = LIT[zone];
    ctx.fill(path);
  });
  // The lit part: the same segments, cut at the level.
  const litTo = Math.min(1, Math.max(0, levelFraction)) * widthPx;
  if (litTo > 0) {
    ctx.save();
    ctx.beginPath();
    ctx.rect(0, 0, litTo, heightPx);
    ctx.clip();
    ctx.globalAlpha = 1;
    zones.forEach((path, zone) => {
      if (zoneStart(zone) * widthPx >= litTo) return;
      ctx.fillStyle = LIT[zone];
      ctx.fill(path);
    });
    ctx.restore();
  }
  const hold = holdSegment(holdFraction);
  if (hold) {
    ctx.globalAlpha = 1;
    ctx.fillStyle = HOLD[hold.zone];
    ctx.fillRect(hold.segment * (segment + LED_GAP_PX), 0, segment, heightPx);
  }
  ctx.globalAlpha = 1;
}

/** Where a zone starts, as a fraction of the bar. */
function zoneStart(zone: number): number {
  return zone === 0 ? 0 : zone === 1 ? WARM_FROM : HOT_FROM;
}
