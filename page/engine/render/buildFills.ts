/**
 * The render stage takes the bar, its hits and fill specs and gives each fill's plan, phrase,
 * final pass and pictures.
 *
 * Building fills on a bar: one fill planned, rendered and summarised, and the whole library in
 * batches, the selected fill first, with results published batch by batch and the run abandoned
 * when the bar changes.
 */
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import { cutView } from "./assemblePhrase.ts";
import { barLengthSec } from "../analysis/bars.ts";
import { makeSlices } from "./fillSteps.ts";
import type { BuiltFill, FillRender, FillSpec, WaveSummary } from "./fillTypes.ts";
import type { BarAnalysis } from "../core/hit.ts";
import { planFill } from "./planFill.ts";
import { finalPassOnRead } from "./finalPass.ts";
import { pictureFill } from "./fillPicture.ts";
import { scaleToCeiling } from "./peakLevel.ts";
import { speakerMix } from "./speakerMix.ts";
import { finalPassFrames, mixFill, mixUnheld } from "./renderFill.ts";
import { markFirst } from "../core/stageMarks.ts";
import { makeRenderShare, type RenderShare } from "./renderShare.ts";
import { FILL_WAVE_COLUMNS, summarizeWaveAndPeak } from "./summarizeWave.ts";

/** Fills rendered together before the results are published. */
export const LIBRARY_BATCH_SIZE = 12;

/**
 * One fill planned and rendered on the bar, with the pad's 64-column picture of the fill.
 * `share` holds parts for the other fills of the same bar; with it, the final pass is rendered
 * when it is first read.
 */
export function buildFill(
  bar: AudioData,
  analysis: BarAnalysis,
  spec: FillSpec,
  share?: RenderShare,
): BuiltFill {
  markFirst("render-start");
  bar = speakerMix(bar);
  const phrase = planFill(analysis, spec, bar);
  const built = share ? buildShared(bar, phrase, share) : buildWhole(bar, phrase);
  markFirst("render-end");
  return built;
}

/** A planned fill rendered whole, its peak held, and pictured. */
function buildWhole(bar: AudioData, phrase: FillRender): BuiltFill {
  // The picture is drawn from the mix before its peak is held (it is normalised anyway), in the
  // same pass that finds the peak to hold.
  const { channels, holdFrom, soundEnd } = mixUnheld(bar, phrase);
  const final = makeAudioData(channels, bar.sampleRate);
  const pictureFrom = Math.max(0, Math.floor(phrase.fillStart * bar.sampleRate));
  const { summary: fillWave, peak } = summarizeWaveAndPeak(
    cutView(final, phrase.fillStart, final.duration),
    FILL_WAVE_COLUMNS,
    holdFrom - pictureFrom,
    soundEnd - pictureFrom,
  );
  scaleToCeiling(channels, peak, holdFrom, soundEnd);
  return { id: phrase.style.id, phrase, final, fillWave };
}

/**
 * A planned fill whose final pass is rendered from the share's parts when it is first read (see
 * `finalPassOnRead`), and whose picture is drawn from a one-channel mix of it (see `pictureFill`)
 * when first read: the selected fill's phrase reaches the voice before any pad is pictured (an
 * export never pictures its fills at all). The share's picture parts give the same picture
 * whatever order the fills are pictured in.
 */
function buildShared(bar: AudioData, phrase: FillRender, share: RenderShare): BuiltFill {
  const shape = {
    sampleRate: bar.sampleRate,
    length: finalPassFrames(phrase, bar.sampleRate),
    numberOfChannels: Math.min(2, bar.numberOfChannels),
  };
  const final = finalPassOnRead(shape, () => mixFill(bar, phrase, share));
  let fillWave: WaveSummary | undefined;
  return {
    id: phrase.style.id,
    phrase,
    final,
    get fillWave() {
      return (fillWave ??= pictureFill(bar, phrase, share));
    },
  };
}

/** The fills with every one carrying the selected id first, the others in their given order. */
export function selectedFirst(
  fills: readonly FillSpec[],
  selectedId: string | undefined,
): FillSpec[] {
  return [
    ...fills.filter((fill) => fill.id === selectedId),
    ...fills.filter((fill) => fill.id !== selectedId),
  ];
}

export interface LibraryBuildOptions {
  /** The selected fill's id: it is built first. */
  selectedId?: string;
  /** True once a newer bar buffer or analysis has replaced this one; checked after each batch. */
  isStale: () => boolean;
  /** Receives every render so far after each batch that was not abandoned. */
  onBatch: (built: BuiltFill[]) => void;
  /** Lets the page breathe between batches; a zero-delay timer by default. */
  yieldBetweenBatches?: () => Promise<void>;
}

/**
 * Builds every fill on the bar in batches of 12, publishing after each batch. Resolves to all
 * renders, or to null when the run was abandoned (that batch is not published). A failure
 * rejects; the batches published before it stand. Each fill's `final` is rendered when first
 * read, from `bar`, which must stay as it is.
 */
export async function buildLibrary(
  bar: AudioData,
  analysis: BarAnalysis,
  fills: readonly FillSpec[],
  options: LibraryBuildOptions,
): Promise<BuiltFill[] | null> {
  bar = speakerMix(bar);
  const pause =
    options.yieldBetweenBatches ?? (() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
  const ordered = selectedFirst(fills, options.selectedId);
  const built: BuiltFill[] = [];
  // Every fill of the bar plans on the same slices and renders from the same parts.
  const slices = makeSlices(analysis, barLengthSec(analysis.bpm), bar);
  const share = makeRenderShare();
  for (let from = 0; from < ordered.length; from += LIBRARY_BATCH_SIZE) {
    if (options.isStale()) return null;
    const batch = ordered.slice(from, from + LIBRARY_BATCH_SIZE);
    for (const spec of batch) {
      const fill = buildShared(bar, planFill(analysis, spec, bar, slices), share);
      void fill.fillWave; // pictured within its batch, before the batch is shown
      built.push(fill);
    }
    if (options.isStale()) return null;
    options.onBatch([...built]);
    if (from + LIBRARY_BATCH_SIZE < ordered.length) await pause();
  }
  return built;
}
