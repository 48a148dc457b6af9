/**
 * From words to a fill on the loop: the local describer's spec, made into a fill and rendered on
 * bar 1 of a four-bar 48 kHz stereo loop (as the page would, its bar already analysed), with the
 * phrase assembled. Baseline: a built-in fill rendered and assembled the same way, so the
 * difference is the describer's own share.
 */
import { bench, describe } from "vitest";
import { barBuffer, barLengthSec } from "../analysis/bars.ts";
import { analyseBar } from "../analysis/detectHits.ts";
import { makeDescribedFill } from "../library/describedFill.ts";
import { findBuiltInFill } from "../library/builtInFills.ts";
import { assemblePhrase } from "../render/assemblePhrase.ts";
import { buildFill } from "../render/buildFills.ts";
import type { FillSpec } from "../render/fillTypes.ts";
import { syntheticLoop } from "../testing/syntheticLoop.ts";
import { describeFill } from "./describeFill.ts";
import { describeLocally } from "./describeLocally.ts";

const BPM = 120;
const loop = syntheticLoop({ bpm: BPM, bars: 4, sampleRate: 48000, channels: 2 });
const bar = barBuffer(loop.audio, 0, barLengthSec(BPM));
const analysis = analyseBar(bar, BPM);
const roll = findBuiltInFill("roll") as FillSpec;
const TEXTS = [
  "chaotic 60s rock tom roll into a crash",
  "lazy behind-the-beat soul fill",
  "busy gospel chops whole bar",
  "trap hats stutter pitch up",
];

/** Warmed up first, so the figures are those of compiled code. */
const STEADY = { time: 1000, warmupIterations: 20, warmupTime: 0 };

function renderOnLoop(fill: FillSpec): void {
  const built = buildFill(bar, analysis, fill);
  assemblePhrase(bar, built.final, built.phrase);
}

describe("describe a fill, 4-bar loop at 48 kHz stereo", () => {
  bench(
    "baseline: built-in roll rendered and its phrase assembled",
    () => renderOnLoop(roll),
    STEADY,
  );

  bench(
    "describer alone: four texts to specs",
    () => {
      for (const text of TEXTS) describeLocally(text);
    },
    STEADY,
  );

  let k = 0;
  bench(
    "describe call to the described fill rendered and its phrase assembled",
    async () => {
      const outcome = await describeFill(TEXTS[k++ % TEXTS.length]);
      if (!outcome.ok) throw new Error(outcome.message);
      renderOnLoop(makeDescribedFill(`custom:${k}`, outcome.spec).style);
    },
    STEADY,
  );
});
