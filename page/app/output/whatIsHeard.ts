/**
 * What the user hears at this moment and where it sits in the phrase: a fill heard alone (its
 * last-pass audio from the fill's start on), else the running phrase at the playhead, else
 * nothing. The meters measure the page's own copy of that audio, so nothing is asked of the
 * native side for metering.
 */
import type { AudioData } from "../../engine/core/audioData.ts";

/** The phrase fraction stays below 1 so that it always names a slot inside the lane. */
export const MAX_PHRASE_FRACTION = 0.9999;

export interface HearingInputs {
  /** A fill heard alone: its last pass, where its fill starts, time since the shot started. */
  readonly alone: {
    readonly final: AudioData;
    readonly fillStartSec: number;
    readonly elapsedSec: number;
    /** Its plan, for the phrase position (null when it is no longer known). */
    readonly plan: {
      readonly repeats: number;
      readonly unitSec: number;
      readonly totalSec: number;
    } | null;
  } | null;
  /** The phrase audition runs. */
  readonly running: boolean;
  readonly playheadSec: number;
  readonly phrase: { readonly audio: AudioData; readonly totalSec: number } | null;
}

export interface Heard {
  /** The audio sounding, or null for no signal. */
  readonly audio: AudioData | null;
  /** The frame of `audio` sounding now. */
  readonly frame: number;
  /** The phrase fraction 0..0.9999 of what sounds, or null without a phrase position. */
  readonly fraction: number | null;
}

const NOTHING: Heard = { audio: null, frame: 0, fraction: null };

export function whatIsHeard(inputs: HearingInputs): Heard {
  const { alone, phrase } = inputs;
  if (alone) {
    const offsetSec = alone.fillStartSec + Math.max(0, alone.elapsedSec);
    const frame = Math.floor(offsetSec * alone.final.sampleRate);
    const plan = alone.plan;
    const positionSec = plan
      ? Math.min(plan.totalSec, (plan.repeats - 1) * plan.unitSec + offsetSec)
      : null;
    return {
      audio: frame < alone.final.length ? alone.final : null,
      frame,
      fraction: plan && positionSec !== null ? fractionOf(positionSec, plan.totalSec) : null,
    };
  }
  if (inputs.running && phrase) {
    return {
      audio: phrase.audio,
      frame: Math.floor(inputs.playheadSec * phrase.audio.sampleRate),
      fraction: fractionOf(inputs.playheadSec, phrase.totalSec),
    };
  }
  return NOTHING;
}

function fractionOf(positionSec: number, totalSec: number): number | null {
  if (!(totalSec > 0) || !Number.isFinite(positionSec)) return null;
  return Math.min(MAX_PHRASE_FRACTION, Math.max(0, positionSec / totalSec));
}
