/**
 * Grace notes: a flam puts one soft note just before a main note, a drag (ruff) two. They go
 * before the accents, or before every note when the fill has none; never before the fill starts.
 */
import { clamp, type DraftStep } from "./draftStep.ts";
import type { FillIntent } from "./fillIntent.ts";

/** Beats between a grace note and the next note (about 17 ms at 120 BPM). */
const GRACE_BEATS = 0.035;
/** A grace note's gain as a share of its main note's. */
const GRACE_SHARE = { flam: 0.35, drag: 0.28 } as const;

function graceNotes(main: DraftStep, before: number, share: number): DraftStep[] {
  const notes: DraftStep[] = [];
  for (let k = before; k >= 1; k--) {
    const at = main.at - k * GRACE_BEATS;
    if (at < 0) continue;
    const gain = clamp(main.gain * share, 0.05, 0.4);
    notes.push({ ...main, at, gain, rateEnd: undefined, role: "grace", accent: false });
  }
  return notes;
}

/** The steps with grace notes added before their targets (each grace listed before its note). */
export function addGraceNotes(steps: readonly DraftStep[], intent: FillIntent): DraftStep[] {
  if (!intent.flams && !intent.drag) return [...steps];
  const mains = steps.filter((s) => s.role === "main");
  const anyAccent = mains.some((s) => s.accent);
  const before = intent.drag ? 2 : 1;
  const share = intent.drag ? GRACE_SHARE.drag : GRACE_SHARE.flam;
  return steps.flatMap((step) =>
    step.role === "main" && (step.accent || !anyAccent)
      ? [...graceNotes(step, before, share), step]
      : [step],
  );
}
