/**
 * Drum patterns of the development set, written as General MIDI drum notes on a 16th-note grid
 * with optional offsets (swing, flams, 32nd rolls). One pattern is one or two bars of 4/4; the
 * renderer repeats it. Times here are in 16th-note steps from the pattern's start.
 */

export type Voice = "low" | "mid" | "high";

/** General MIDI drum notes this set plays, with the voice the detector should give them. */
export const GM_VOICE: Record<number, Voice> = {
  35: "low", // acoustic bass drum
  36: "low", // bass drum
  37: "mid", // side stick
  38: "mid", // acoustic snare
  39: "mid", // hand clap
  40: "mid", // electric snare
  41: "mid", // low floor tom
  43: "mid", // high floor tom
  45: "mid", // low tom
  47: "mid", // low-mid tom
  48: "mid", // hi-mid tom
  50: "mid", // high tom
  56: "mid", // cowbell
  42: "high", // closed hat
  44: "high", // pedal hat
  46: "high", // open hat
  49: "high", // crash
  51: "high", // ride
  54: "high", // tambourine
  57: "high", // crash 2
  69: "high", // cabasa
  70: "high", // maracas
};

/** Snare notes: a stroke of one of these with nothing else near it is a "snare-only" stroke. */
export const SNARE_NOTES = new Set([38, 40]);

export interface Stroke {
  /** 16th-note steps from the pattern start (fractions allowed). */
  step: number;
  note: number;
  velocity: number;
  tag?: string;
}

export interface Pattern {
  name: string;
  bars: number;
  strokes: Stroke[];
  /** Tempo range the loops are played in, BPM (default 72..175). */
  tempo?: [number, number];
}

const K = 36;
const S = 38;
const CH = 42;
const OH = 46;
const CLAP = 39;
const MARACAS = 70;
/** A closed hat or shaker about 24 dB under the loop's peak. */
const QUIET = 40;

function each(
  steps: number[],
  note: number,
  velocity: number,
  tag?: string,
): Stroke[] {
  return steps.map((step) => ({ step, note, velocity, tag }));
}

const range = (from: number, to: number, by = 1) => {
  const out: number[] = [];
  for (let s = from; s < to; s += by) out.push(s);
  return out;
};

/** Moves every odd 16th later by `amount` of a 16th (0.33 ≈ triplet swing). */
function swing(strokes: Stroke[], amount: number): Stroke[] {
  return strokes.map((s) =>
    Number.isInteger(s.step) && s.step % 2 === 1
      ? { ...s, step: s.step + amount }
      : s,
  );
}

/** Hats accented on the beat, softer between. */
function hats(steps: number[], note = CH): Stroke[] {
  return steps.map((step) => ({
    step,
    note,
    velocity: step % 4 === 0 ? 100 : 72,
  }));
}

export const PATTERNS: Pattern[] = [
  {
    name: "rock8",
    bars: 1,
    strokes: [
      ...each([0, 8, 10], K, 115),
      ...each([4, 12], S, 110),
      ...hats(range(0, 16, 2)),
    ],
  },
  {
    name: "straight16",
    bars: 1,
    strokes: [
      ...each([0, 3, 7, 10], K, 110),
      ...each([4, 12], S, 112),
      ...hats(range(0, 16)),
    ],
  },
  {
    name: "swung16",
    bars: 1,
    strokes: swing(
      [
        ...each([0, 6, 10], K, 110),
        ...each([4, 12], S, 108),
        ...hats(range(0, 16)),
      ],
      0.28,
    ),
  },
  {
    name: "shuffle",
    bars: 1,
    strokes: [
      ...each([0, 8, 10 + 1 / 3], K, 112),
      ...each([4, 12], S, 110),
      ...[0, 4, 8, 12].flatMap((b) => [
        { step: b, note: 51, velocity: 96 },
        { step: b + 8 / 3, note: 51, velocity: 70 },
      ]),
    ],
  },
  {
    name: "ghosts",
    bars: 1,
    strokes: [
      ...each([0, 7, 10], K, 112),
      ...each([4, 12], S, 115),
      ...each([2, 6, 9, 11, 14, 15], S, 30, "ghost"),
      ...hats(range(0, 16, 2)),
    ],
  },
  {
    name: "flams",
    bars: 1,
    strokes: [
      ...each([0, 8], K, 112),
      ...each([4, 12], S, 112),
      ...each([4 - 0.12, 12 - 0.12], S, 45, "flam-grace"),
      ...each([10], S, 100),
      ...each([10 - 0.15], S, 40, "flam-grace"),
      ...hats(range(0, 16, 2)),
    ],
  },
  {
    name: "roll32",
    bars: 2,
    strokes: [
      ...each([0, 8, 10, 16, 24], K, 112),
      ...each([4, 12, 20], S, 110),
      ...hats(range(0, 24, 2)),
      ...range(24, 32, 0.5).map((step, i) => ({
        step,
        note: S,
        velocity: 60 + Math.round((i * 50) / 15),
        tag: "roll32",
      })),
    ],
  },
  {
    name: "openhat",
    bars: 1,
    strokes: [
      ...each([0, 8, 11], K, 112),
      ...each([4, 12], S, 110),
      ...hats([0, 2, 4, 6, 8, 12, 14]),
      ...each([3, 10, 15], OH, 95, "open-hat"),
    ],
  },
  {
    name: "kickhat",
    bars: 1,
    strokes: [
      ...each([0, 2, 6, 8, 10, 14], K, 112),
      ...hats(range(0, 16, 2)),
      ...each([4, 12], 39, 110),
    ],
  },
  {
    name: "toms",
    bars: 2,
    strokes: [
      ...each([0, 8, 16], K, 112),
      ...each([4, 12, 20], S, 110),
      ...hats(range(0, 24, 2)),
      ...each([24, 25], 50, 108),
      ...each([26, 27], 48, 108),
      ...each([28, 29], 45, 108),
      ...each([30, 31], 41, 110),
    ],
  },
  {
    name: "sidestick",
    bars: 1,
    strokes: [
      ...each([0, 10], K, 108),
      ...each([4, 12], 37, 105),
      ...each([6, 14], 56, 80),
      ...hats(range(0, 16, 2), 44),
      ...each([2, 10], 70, 70),
    ],
  },
  {
    name: "crash",
    bars: 2,
    strokes: [
      ...each([0, 6, 8, 16, 22, 24], K, 115),
      ...each([4, 12, 20, 28], 40, 112),
      ...each([0], 49, 110),
      ...each([16], 57, 105),
      ...hats(range(2, 16, 2)),
      ...hats(range(18, 32, 2)),
      ...each(range(0, 32, 4), 54, 64),
    ],
  },
  {
    name: "snareonly",
    bars: 1,
    strokes: [
      ...each([0, 8], K, 112),
      ...each([4, 12], S, 112),
      ...each([6, 14], S, 85),
      ...each([2, 10], CH, 90),
    ],
  },
];

/**
 * Patterns added for kits of another character: slow grooves with sixteenth hats, four-on-the-
 * floor loops with quiet closed hats and shakers, a ringing snare with grace notes, ghosts and a
 * roll. Their loops are 1, 2 or 4 bars long.
 */
export const MORE_PATTERNS: Pattern[] = [
  {
    name: "slow16",
    bars: 1,
    tempo: [60, 90],
    strokes: [
      ...each([0, 7, 10], K, 112),
      ...each([4, 12], S, 110),
      ...each([15], S, 34, "ghost"),
      ...hats(range(0, 16)),
    ],
  },
  {
    name: "ballad",
    bars: 2,
    tempo: [60, 80],
    strokes: [
      ...each([0, 10, 16, 26, 27], K, 110),
      ...each([4, 12, 20, 28], S, 108),
      ...each([28 - 0.1], S, 42, "flam-grace"),
      ...range(0, 32).map((step) => ({
        step,
        note: CH,
        velocity: step % 4 === 0 ? 80 : step % 2 === 0 ? 60 : 46,
      })),
    ],
  },
  {
    name: "house",
    bars: 1,
    tempo: [118, 128],
    strokes: [
      ...each([0, 4, 8, 12], K, 115),
      ...each([4, 12], CLAP, 100),
      ...each([2, 6, 10, 14], OH, 80, "open-hat"),
      ...each([1, 3, 5, 7, 9, 11, 13, 15], CH, QUIET, "quiet-hat"),
    ],
  },
  {
    name: "disco",
    bars: 1,
    tempo: [106, 126],
    strokes: [
      ...each([0, 4, 8, 12], K, 112),
      ...each([4, 12], S, 108),
      ...each([2, 6, 10, 14], OH, 84, "open-hat"),
      ...each([1, 3, 5, 7, 9, 11, 13, 15], MARACAS, QUIET, "quiet-hat"),
    ],
  },
  {
    name: "ringroll",
    bars: 2,
    tempo: [70, 100],
    strokes: [
      ...each([0, 8, 10, 16, 24], K, 112),
      ...each([4, 12, 20], S, 115),
      ...each([12 - 0.1], S, 48, "flam-grace"),
      ...each([6, 14, 18], S, 36, "ghost"),
      ...hats(range(0, 24, 2)),
      ...range(26, 32, 0.5).map((step, i) => ({
        step,
        note: S,
        velocity: 70 + Math.round((i * 40) / 11),
        tag: "roll32",
      })),
    ],
  },
  {
    name: "tomcow",
    bars: 2,
    tempo: [84, 120],
    strokes: [
      ...each([0, 3, 8, 16, 19, 24], K, 112),
      ...each([4, 12, 20], S, 110),
      ...each([0, 4, 8, 12, 16, 20, 24], 56, 90),
      ...hats(range(0, 24, 2)),
      ...each([28], 48, 100),
      ...each([29, 30], 45, 104),
      ...each([31], 43, 108),
    ],
  },
];
