/**
 * The fill model: slices of the bar, the steps a fill generator places, the context it is given,
 * the fill records of the library and what planning and rendering make of them.
 * Times are seconds, gains linear, velocities MIDI 1..127.
 */
import type { AudioData } from "../core/audioData.ts";
import type { VoiceBand } from "../core/hit.ts";

/** A piece of the bar buffer. */
export interface Slice {
  /** Seconds into the bar buffer. */
  start: number;
  /** Seconds. */
  dur: number;
  voice: VoiceBand;
  /** MIDI 1..127. */
  velocity: number;
  /** Linear peak of the slice's attack. */
  amp: number;
}

/** One event of a fill. */
export interface FillStep {
  /** Seconds after the fill's start. */
  at: number;
  slice: Slice;
  /** Linear factor, normally 0.05..1, up to 3 when raised to the backbeat. */
  gain: number;
  /** Playback-rate factor: pitch and speed together, 2 is an octave up and twice as fast. */
  rate: number;
  /** When present, the rate reached by a linear glide over the slice's `dur` (time-line seconds). */
  rateEnd?: number;
  /** Play the slice backwards. */
  reverse: boolean;
  /** The voice the step is drawn under and written to MIDI as. */
  voice: VoiceBand;
  /** MIDI 1..127. */
  vel: number;
}

/** What a fill generator is given. */
export interface FillContext {
  /** Seconds per beat at the play-at tempo. */
  beat: number;
  /** Every slice of the bar, in time order. */
  slices: readonly Slice[];
  /** That voice's slices, loudest first (all slices when the voice has none). */
  pool: (voice: VoiceBand) => readonly Slice[];
  /** Seconds into the bar where the fill begins. */
  fillStart: number;
  /** Seconds from `fillStart` to the bar's end. */
  span: number;
  /** The loudest snare level of the bar (linear peak). */
  backbeat: number;
  /** The gain, at most 3, that brings a slice to `backbeat`. */
  toBackbeat: (slice: Slice) => number;
}

/** A fill generator: places the bar's slices as steps. */
export type FillGenerator = (ctx: FillContext) => FillStep[];

/** Ids of the fill families, in library order. */
export type FamilyId =
  | "studio-drummer"
  | "space"
  | "studio"
  | "live-drummer"
  | "genre"
  | "broken"
  | "rudiment"
  | "cross"
  | "tradition"
  | "sampler"
  | "pitch"
  | "edit"
  | "power"
  | "pocket"
  | "finesse";

/** Ids of the browser's pages: 1..5 the family pages, 6 My Fills, 7 Dice Roll. */
export type FillPageId = 1 | 2 | 3 | 4 | 5 | 6 | 7;

/** One fill of the library, built-in or described. */
export interface FillSpec {
  /** Unique among all fills: the key of the pad, of the selection and of the stored lists. */
  id: string;
  family: FamilyId;
  /** Pad colour, "#" and six hexadecimal digits. */
  color: string;
  label: string;
  blurb: string;
  /** Beats at the end of the bar the fill replaces: 1..4, 4 being the whole bar. */
  beats: number;
  build: FillGenerator;
}

export interface FillPage {
  id: FillPageId;
  label: string;
  /** Tooltip of the page button. */
  hint: string;
}

export interface FillFamily {
  id: FamilyId;
  page: FillPageId;
  /** Heading over the family's six pads. */
  label: string;
  /** Line under the heading. */
  hint: string;
}

/** A fill placed on the bar. */
export interface FillRender {
  style: FillSpec;
  /** Seconds of the phrase's unit: one bar. */
  unitSec: number;
  /** Seconds into the bar where the fill begins. */
  fillStart: number;
  /** The kept steps, in the order the generator returned them. */
  hits: FillStep[];
  /** Passes in the phrase: always 2. */
  repeats: number;
  /** `unitSec` × `repeats`. */
  totalSec: number;
  /** Bars in the unit: always 1. */
  bars: number;
  /** Bars in the analysed buffer, at least 1. */
  sourceBars: number;
  /** The analysed buffer holds more than one bar. */
  truncated: boolean;
  /** Seconds of the bar that pass 1 plays. */
  unitPlayable: number;
}

/** Peak level and bright share per column, each 0..1, for drawing. */
export interface WaveSummary {
  peaks: number[];
  tone: number[];
}

/** One fill rendered on the bar. */
export interface BuiltFill {
  id: string;
  phrase: FillRender;
  /** Pass 2: the bar up to `fillStart`, then the fill; `unitSec` + 0.4 s long. */
  final: AudioData;
  /** 64 columns of `final` from `fillStart` to its end. */
  fillWave: WaveSummary;
}

/** One step of a described fill, as the describe service sends it; every field may be missing. */
export interface DescribedStep {
  /** Beats after the fill's start. */
  at?: unknown;
  voice?: unknown;
  gain?: unknown;
  rate?: unknown;
  rateEnd?: unknown;
  reverse?: unknown;
}

/** A fill spec from the describe service, kept exactly as received. */
export interface DescribedSpec {
  label?: unknown;
  blurb?: unknown;
  beats?: unknown;
  steps?: unknown;
}

/** A described fill and the fill made from it. */
export interface DescribedFill {
  id: string;
  spec: DescribedSpec;
  style: FillSpec;
}
