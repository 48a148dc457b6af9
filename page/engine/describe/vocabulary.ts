/**
 * The words the describer understands and what each asks of the fill. A phrase is a run of words
 * as `readWords` gives them; a bracketed ending on a word is optional ("tom(s)" is "tom" or
 * "toms", "reverse(d)" "reverse" or "reversed"). Longer phrases
 * win over shorter ones starting at the same word ("half bar" over "bar").
 */
import type { IntentEffect } from "./fillIntent.ts";

export interface VocabularyEntry {
  phrases: readonly string[];
  effect: IntentEffect;
}

/** How long the fill is. */
const LENGTH: VocabularyEntry[] = [
  {
    phrases: ["last beat", "one beat", "1 beat", "single beat", "quarter bar"],
    effect: { beats: 1 },
  },
  {
    phrases: [
      "two beat(s)",
      "2 beat(s)",
      "last two beat(s)",
      "last 2 beat(s)",
      "half bar",
      "half a bar",
      "half measure",
    ],
    effect: { beats: 2 },
  },
  { phrases: ["three beat(s)", "3 beat(s)", "last three beat(s)"], effect: { beats: 3 } },
  {
    phrases: [
      "whole bar",
      "full bar",
      "entire bar",
      "one bar",
      "1 bar",
      "four beat(s)",
      "4 beat(s)",
      "whole measure",
      "full measure",
      "bar long",
    ],
    effect: { beats: 4 },
  },
];

/** The grid the notes sit on. */
const GRID: VocabularyEntry[] = [
  { phrases: ["quarter(s)", "quarter note(s)", "4th(s)", "crotchet(s)"], effect: { grid: 1 } },
  {
    phrases: ["8th(s)", "eighth(s)", "8th note(s)", "eighth note(s)", "quaver(s)"],
    effect: { grid: 2 },
  },
  { phrases: ["triplet(s)", "trip(s)", "8th note triplet(s)"], effect: { grid: 3 } },
  {
    phrases: ["16th(s)", "sixteenth(s)", "16th note(s)", "sixteenth note(s)", "semiquaver(s)"],
    effect: { grid: 4 },
  },
  { phrases: ["quintuplet(s)", "quints", "five(s)"], effect: { grid: 5 } },
  {
    phrases: ["sextuplet(s)", "sixtuplet(s)", "16th note triplet(s)", "16th triplet(s)", "six(es)"],
    effect: { grid: 6 },
  },
  { phrases: ["septuplet(s)", "seven(s)"], effect: { grid: 7 } },
  {
    phrases: ["32nd(s)", "thirty second(s)", "32nd note(s)", "demisemiquaver(s)"],
    effect: { grid: 8 },
  },
];

/** The parts of the kit. */
const PARTS: VocabularyEntry[] = [
  {
    phrases: [
      "kick(s)",
      "kick drum(s)",
      "bass drum(s)",
      "bassdrum(s)",
      "bd",
      "808(s)",
      "double kick",
    ],
    effect: { parts: ["kick"] },
  },
  { phrases: ["snare(s)", "snare drum(s)", "sd"], effect: { parts: ["snare"] } },
  {
    phrases: ["rim(s)", "rimshot(s)", "rim shot(s)", "cross stick", "sidestick"],
    effect: { parts: ["rim"] },
  },
  { phrases: ["clap(s)", "handclap(s)", "hand clap(s)"], effect: { parts: ["clap"] } },
  {
    phrases: ["tom(s)", "tom tom(s)", "floor tom(s)", "rack tom(s)", "tomtom(s)"],
    effect: { parts: ["toms"] },
  },
  {
    phrases: ["hat(s)", "hi hat(s)", "hihat(s)", "high hat(s)", "closed hat(s)", "open hat(s)"],
    effect: { parts: ["hats"] },
  },
  { phrases: ["ride(s)", "ride cymbal(s)"], effect: { parts: ["ride"] } },
  { phrases: ["bell(s)", "cowbell(s)", "ride bell(s)"], effect: { parts: ["bell"] } },
  { phrases: ["crash(es)", "crash cymbal(s)"], effect: { parts: ["crash"] } },
  { phrases: ["cymbal(s)", "splash", "china"], effect: { parts: ["cymbal"] } },
];

/** How the fill moves: pitch around the kit, level through the fill, rolls. */
const MOTION: VocabularyEntry[] = [
  {
    phrases: ["roll(s)", "rolling", "press roll", "buzz roll", "drum roll", "single stroke roll"],
    effect: { roll: true, impliedParts: ["snare"] },
  },
  {
    phrases: [
      "descending",
      "down the tom(s)",
      "down the kit",
      "down the drums",
      "around the kit",
      "downward(s)",
      "falling",
      "cascading",
      "cascade",
      "tumbling",
      "tumble",
      "high to low",
    ],
    effect: { direction: "down", impliedParts: ["toms"] },
  },
  {
    phrases: ["ascending", "up the tom(s)", "up the kit", "upward(s)", "climbing", "low to high"],
    effect: { direction: "up", impliedParts: ["toms"] },
  },
  {
    phrases: ["building", "build", "build up", "buildup", "crescendo", "growing", "louder"],
    effect: { dynamics: "building" },
  },
  {
    phrases: [
      "decrescendo",
      "diminuendo",
      "fading",
      "fade",
      "fade out",
      "fading out",
      "dying",
      "dying away",
      "softer",
      "quieter",
    ],
    effect: { dynamics: "fading" },
  },
];

/** How it is played: ghost notes, grace notes, placement, swing, tempo feel. */
const FEEL: VocabularyEntry[] = [
  {
    phrases: ["ghost(s)", "ghost note(s)", "ghosted", "ghosty", "ghostly"],
    effect: { ghost: true, accents: "none", impliedParts: ["snare"] },
  },
  { phrases: ["flam(s)", "flammed", "flamming"], effect: { flams: true } },
  { phrases: ["drag(s)", "ruff(s)", "dragged"], effect: { drag: true } },
  {
    phrases: [
      "lazy",
      "behind the beat",
      "behind",
      "laid back",
      "laidback",
      "late",
      "dragging",
      "drunk",
      "sloppy",
    ],
    effect: { timing: "lazy" },
  },
  {
    phrases: [
      "pushed",
      "pushing",
      "ahead",
      "ahead of the beat",
      "rushed",
      "rushing",
      "on top",
      "urgent",
    ],
    effect: { timing: "pushed" },
  },
  {
    phrases: ["swung", "swing", "swinging", "shuffle", "shuffled", "shuffling"],
    effect: { swing: true },
  },
  {
    phrases: ["straight", "even", "on the grid", "quantized", "quantised", "tight", "robotic"],
    effect: { swing: false, timing: null },
  },
  { phrases: ["half time", "halftime"], effect: { tempoFeel: "half" } },
  { phrases: ["double time", "doubletime", "double speed"], effect: { tempoFeel: "double" } },
  {
    phrases: ["accent(s)", "accented", "syncopated", "syncopation"],
    effect: { accents: "offbeats" },
  },
];

/** How many notes. */
const DENSITY: VocabularyEntry[] = [
  {
    phrases: ["sparse", "spacious", "open", "few", "simple", "space"],
    effect: { density: "sparse" },
  },
  {
    phrases: ["busy", "dense", "packed", "flurry", "lots of notes", "flashy", "intense"],
    effect: { density: "busy" },
  },
  {
    phrases: ["minimal", "minimalist", "tiny", "subtle", "small", "just one hit"],
    effect: { density: "minimal" },
  },
  {
    phrases: [
      "chaotic",
      "chaos",
      "wild",
      "messy",
      "random",
      "crazy",
      "insane",
      "unhinged",
      "frantic",
    ],
    effect: { density: "chaotic" },
  },
];

/** Producer moves: done to the recording rather than played on it. */
const MOVES: VocabularyEntry[] = [
  { phrases: ["reverse(d)", "backwards", "backward", "reversing"], effect: { moves: ["reverse"] } },
  {
    phrases: ["swell(s)", "riser", "reverse swell"],
    effect: { moves: ["swell"], dynamics: "building" },
  },
  {
    phrases: [
      "stutter(s)",
      "stuttering",
      "stuttered",
      "repeat(s)",
      "note repeat",
      "retrigger",
      "glitch",
      "glitchy",
    ],
    effect: { moves: ["stutter"] },
  },
  // "chops" alone is a drummer's word (gospel chops): see the genres.
  {
    phrases: ["chop", "chopped", "chopping", "chop up", "sliced", "cut up", "slice(s)"],
    effect: { moves: ["chop"] },
  },
  {
    phrases: [
      "tape stop",
      "tapestop",
      "power down",
      "slow down",
      "vinyl stop",
      "record stop",
      "brake",
    ],
    effect: { moves: ["tapestop"], impliedParts: ["snare", "hats", "kick"] },
  },
  {
    phrases: [
      "pitch down",
      "pitched down",
      "pitching down",
      "nosedive",
      "dive",
      "dropping pitch",
      "detune",
    ],
    effect: { moves: ["pitchdown"] },
  },
  {
    phrases: ["pitch up", "pitched up", "pitching up", "rising pitch", "pitch rise", "rise"],
    effect: { moves: ["pitchup"] },
  },
  {
    phrases: ["gated", "gate", "gating", "gated reverb", "trance gate"],
    effect: { moves: ["gated"] },
  },
];

/** How it ends. */
const ENDINGS: VocabularyEntry[] = [
  {
    phrases: [
      "into a crash",
      "into the crash",
      "into crash",
      "to a crash",
      "with a crash",
      "end on a crash",
      "ending on a crash",
      "crash ending",
      "into a cymbal",
    ],
    effect: { endings: ["crash"] },
  },
  {
    phrases: [
      "into the one",
      "into one",
      "to the one",
      "on the one",
      "land on the one",
      "landing on the one",
      "into the downbeat",
      "into the next bar",
    ],
    effect: { endings: ["one"] },
  },
  {
    phrases: [
      "with a kick on the one",
      "kick on the one",
      "kick on one",
      "kick on 1",
      "kick on the downbeat",
      "bass drum on the one",
    ],
    effect: { endings: ["kickOnOne"] },
  },
];

/** Words that name a fill and ask nothing more; they count for the title only. */
export const TITLE_WORDS: VocabularyEntry = {
  phrases: ["fill(s)", "break(s)", "pickup", "lick", "turnaround", "groove"],
  effect: {},
};

/** Every entry that changes the fill, in the order of the groups above. */
export const VOCABULARY: readonly VocabularyEntry[] = [
  ...LENGTH,
  ...GRID,
  ...PARTS,
  ...MOTION,
  ...FEEL,
  ...DENSITY,
  ...MOVES,
  ...ENDINGS,
];
