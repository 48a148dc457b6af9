/**
 * The describer's randomness: a seed from the words of a description (and a variation number),
 * and a small seeded generator, so the same text always builds the same fill and "again" (the
 * next variation) builds another on purpose.
 */

/** FNV-1a over the UTF-16 code units of `text`: a 32-bit seed. */
export function hashText(text: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash >>> 0;
}

/** The seed of a text and a variation (0 for the first take); variations spread by a golden step. */
export function seedOf(text: string, variation = 0): number {
  const step = Math.imul(Math.trunc(variation) | 0, 0x9e3779b9) >>> 0;
  return (hashText(text) ^ step) >>> 0;
}

/** A seeded source of uniform numbers in [0, 1) (mulberry32) with the picks the describer needs. */
export interface Random {
  /** Uniform in [0, 1). */
  next(): number;
  /** True with probability `p`. */
  chance(p: number): boolean;
  /** Uniform in [low, high). */
  between(low: number, high: number): number;
  /** One element of a non-empty list. */
  pick<T>(list: readonly T[]): T;
}

export function seededRandom(seed: number): Random {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    chance: (p) => next() < p,
    between: (low, high) => low + (high - low) * next(),
    pick: (list) => list[Math.min(list.length - 1, Math.floor(next() * list.length))],
  };
}
