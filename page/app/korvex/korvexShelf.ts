/**
 * Which Korvex packs the browser shows first and last. These name particular packs of the
 * maker's catalogue and change with it; every other pack keeps the server's order in between.
 */

/** Shown first, in this order. */
export const FEATURED_SLUGS: readonly string[] = [
  "brass-knuckle-breaks",
  "hollowmere-drum-sessions-vol-1",
  "dusty-swing-loops",
  "neon-pulse-drums",
  "backroom-funk-kit",
];

/** Shown last, in this order (older packs kept for completeness). */
export const LAST_SLUGS: readonly string[] = ["basement-kit-archive", "old-tape-drums"];
