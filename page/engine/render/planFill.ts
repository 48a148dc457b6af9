/**
 * Placing a fill on the analysed bar: the unit (one bar), where the fill begins, the steps its
 * generator returns that fall inside the fill, and how much of the bar the first pass plays.
 */
import type { AudioData } from "../core/audioData.ts";
import { barLengthSec } from "../analysis/bars.ts";
import { makeFillContext, makeSlices } from "./fillSteps.ts";
import type { FillRender, FillSpec, FillStep, Slice } from "./fillTypes.ts";
import type { BarAnalysis } from "../core/hit.ts";

/** Passes in a phrase: the bar, then the bar with the fill. */
const PHRASE_REPEATS = 2;
/** A hit this close before the bar line belongs to the next downbeat, not to pass 1. */
const PICKUP_WINDOW_SEC = 0.035;
const PICKUP_MARGIN_SEC = 0.001;

/** Seconds of the bar that pass 1 plays: up to just before a hit in the last 35 ms, if any. */
function playableSeconds(analysis: BarAnalysis, unitSec: number): number {
  const pickup = analysis.onsets.find(
    (hit) => hit.time > unitSec - PICKUP_WINDOW_SEC && hit.time < unitSec,
  );
  return pickup ? Math.max(0, pickup.time - PICKUP_MARGIN_SEC) : unitSec;
}

/**
 * The fill planned on the bar; steps outside 0 ≤ `at` < span are dropped. `slices` are the bar's
 * slices (`makeSlices` of this analysis and bar), given when several fills plan on one bar.
 */
export function planFill(
  analysis: BarAnalysis,
  spec: FillSpec,
  bar: AudioData,
  slices: readonly Slice[] = makeSlices(analysis, barLengthSec(analysis.bpm), bar),
): FillRender {
  const unitSec = barLengthSec(analysis.bpm);
  const sourceBars = Math.max(1, Math.round(bar.duration / unitSec));
  let fillStart = unitSec;
  let hits: FillStep[] = [];
  if (slices.length > 0) {
    const beat = 60 / analysis.bpm;
    fillStart = Math.max(0, unitSec - spec.beats * beat);
    const span = unitSec - fillStart;
    const steps = spec.build(makeFillContext(slices, beat, fillStart, span));
    hits = steps.filter((step) => step.at >= 0 && step.at < span);
  }
  return {
    style: spec,
    unitSec,
    fillStart,
    hits,
    repeats: PHRASE_REPEATS,
    totalSec: PHRASE_REPEATS * unitSec,
    bars: 1,
    sourceBars,
    truncated: sourceBars > 1,
    unitPlayable: playableSeconds(analysis, unitSec),
  };
}
