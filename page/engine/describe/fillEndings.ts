/**
 * How a described fill ends: into a crash (kick and crash on the last slot), into the one (kick
 * and snare at full level on the last slot), or with a kick on the fill's first note. Ending notes
 * replace whatever the rhythm had on the last slot and are never thinned out.
 */
import type { DraftStep } from "./draftStep.ts";
import type { Ending, FillIntent } from "./fillIntent.ts";
import { KIT_PARTS } from "./kitParts.ts";
import { slotCount, slotSpacing } from "./placeRhythm.ts";

function note(at: number, part: keyof typeof KIT_PARTS, gain: number): DraftStep {
  const { voice, rate } = KIT_PARTS[part];
  return { at, voice, gain, rate, reverse: false, role: "ending", slot: -1, accent: true };
}

/** The notes of each ending; gain 1 raises a note to the loop's backbeat. */
const ENDING_NOTES: Record<Ending, (lastAt: number) => DraftStep[]> = {
  one: (lastAt) => [note(lastAt, "kick", 0.95), note(lastAt, "snare", 1)],
  crash: (lastAt) => [note(lastAt, "kick", 0.9), note(lastAt, "crash", 1)],
  kickOnOne: () => [note(0, "kick", 1)],
};

/**
 * The steps with the intent's endings: a landing (into the one, into a crash) clears the last slot
 * and puts its notes there, the crash listed last; a kick on the one goes first in the list so it
 * sorts before any other note at the fill's start. A kick asked twice on one spot sounds once.
 */
export function addEndings(steps: DraftStep[], intent: FillIntent): DraftStep[] {
  const has = (ending: Ending) => intent.endings.includes(ending);
  if (intent.endings.length === 0) return steps;
  const lastAt = (slotCount(intent) - 1) * slotSpacing(intent);
  const landing = (["one", "crash"] as const).filter(has).flatMap((e) => ENDING_NOTES[e](lastAt));
  const front = has("kickOnOne") ? ENDING_NOTES.kickOnOne(lastAt) : [];
  const kept =
    landing.length > 0 ? steps.filter((s) => s.role === "ending" || s.at < lastAt - 1e-6) : steps;
  const once = landing.filter(
    (s, i) =>
      !landing.slice(0, i).some((o) => o.voice === s.voice && o.at === s.at) &&
      !front.some((o) => o.voice === s.voice && o.at === s.at),
  );
  return [...front, ...kept, ...once];
}
