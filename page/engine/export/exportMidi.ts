/**
 * The export stage takes a built fill and the export settings and gives file bytes: WAV, or MIDI
 * on a drum map, and the names they are saved under.
 *
 * The MIDI export of a fill: the bar's detected hits and the fill's steps on the notes of a drum
 * map, either the whole phrase or the fill alone, optionally shaped by the output-level lane.
 */
import type { DrumMap } from "./drumMaps.ts";
import type { FillRender } from "../render/fillTypes.ts";
import type { BarAnalysis } from "../core/hit.ts";
import { writeMidi, type MidiHit } from "./writeMidi.ts";

/** Both passes of the phrase, or the fill alone. */
export type ExportScope = "phrase" | "fill";

/** Linear gain as a function of phrase time in seconds. */
export type GainAtTime = (phraseSec: number) => number;

/** A velocity scaled by √gain: clamp(round(v √g), 1, 127), and 1 where the gain is 0 or less. */
export function scaleVelocity(velocity: number, gain: number): number {
  if (!(gain > 0)) return 1;
  return Math.min(127, Math.max(1, Math.round(velocity * Math.sqrt(gain))));
}

/** Seconds into the phrase at which the fill starts (in its last pass). */
export function fillStartInPhrase(plan: FillRender): number {
  return (plan.repeats - 1) * plan.unitSec + plan.fillStart;
}

/**
 * The phrase's (or the fill's) hits in time order: every pass of the bar's hits, the last pass
 * cut at the fill's start, then the fill's steps; times from the file's start.
 */
export function collectMidiHits(
  analysis: BarAnalysis,
  plan: FillRender,
  scope: ExportScope,
): MidiHit[] {
  const fillAt = fillStartInPhrase(plan);
  const shift = scope === "fill" ? fillAt : 0;
  const hits: MidiHit[] = [];
  if (scope === "phrase") {
    for (let pass = 0; pass < plan.repeats; pass++) {
      const limit = pass === plan.repeats - 1 ? plan.fillStart : plan.unitSec;
      for (const hit of analysis.onsets) {
        if (hit.time < limit) hits.push({ ...hit, time: pass * plan.unitSec + hit.time });
      }
    }
  }
  for (const step of plan.hits) {
    hits.push({
      time: fillAt + step.at - shift,
      band: step.voice,
      voices: [step.voice],
      vels: { [step.voice]: step.vel },
      velocity: step.vel,
    });
  }
  // Stable: at equal times the bar's hits stay ahead of the fill's steps.
  return hits.sort((a, b) => a.time - b.time);
}

/** Every velocity of the hit scaled by the lane's gain at its phrase time. */
function withGain(hit: MidiHit, gain: number): MidiHit {
  const vels: MidiHit["vels"] = {};
  for (const [voice, velocity] of Object.entries(hit.vels) as [keyof MidiHit["vels"], number][]) {
    vels[voice] = scaleVelocity(velocity, gain);
  }
  return { ...hit, vels, velocity: scaleVelocity(hit.velocity, gain) };
}

/** The MIDI file of the phrase or of the fill alone, at the analysis's (play-at) tempo. */
export function exportMidi(
  analysis: BarAnalysis,
  plan: FillRender,
  map: DrumMap,
  trackName: string,
  scope: ExportScope,
  gainAt?: GainAtTime,
): Uint8Array {
  const shift = scope === "fill" ? fillStartInPhrase(plan) : 0;
  let hits = collectMidiHits(analysis, plan, scope);
  if (gainAt) hits = hits.map((hit) => withGain(hit, gainAt(hit.time + shift)));
  const durationSec = scope === "phrase" ? plan.totalSec : plan.unitSec - plan.fillStart;
  return writeMidi(analysis.bpm, hits, durationSec, map, trackName);
}
