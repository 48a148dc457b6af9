/**
 * The order in which the shell offers the starter loops, fixed once per start: the 97 BPM loop
 * (the third stored) first, so every first start opens on the same loop, then the other nine
 * shuffled uniformly at random.
 */

/** The loop every start opens with. */
export const FIRST_STARTER_BPM = 97;

/**
 * The stored indices in working order. The first is the loop at `FIRST_STARTER_BPM` (the third
 * stored when no loop has that tempo); the rest follow in a Fisher-Yates shuffle of their stored
 * order, drawing from `random` (values in [0, 1)).
 */
export function starterWorkingOrder(
  stored: readonly { readonly bpm: number }[],
  random: () => number = Math.random,
): number[] {
  if (stored.length === 0) return [];
  let first = stored.findIndex((loop) => loop.bpm === FIRST_STARTER_BPM);
  if (first < 0) first = Math.min(2, stored.length - 1);
  const rest = stored.map((_, index) => index).filter((index) => index !== first);
  for (let i = rest.length - 1; i > 0; i--) {
    const j = Math.min(i, Math.floor(random() * (i + 1)));
    [rest[i], rest[j]] = [rest[j], rest[i]];
  }
  return [first, ...rest];
}
