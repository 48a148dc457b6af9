/**
 * Building the library on a bar without holding the page's single thread for long: the same
 * fills, order, batches of 12 and publishing as `buildLibrary`, but the work also yields to the
 * page whenever it has run for `sliceMs` since the last yield, so no task is much longer than
 * one fill's build. Fills already built on the bar with the same share (the selected fill, built
 * alone so that its phrase is playable at once) are kept as they are.
 */
import type { AudioData } from "../core/audioData.ts";
import type { BarAnalysis } from "../core/hit.ts";
import {
  buildFill,
  LIBRARY_BATCH_SIZE,
  selectedFirst,
  type LibraryBuildOptions,
} from "./buildFills.ts";
import type { BuiltFill, FillSpec } from "./fillTypes.ts";
import type { RenderShare } from "./renderShare.ts";
import { speakerMix } from "./speakerMix.ts";

/** Work between two yields, in milliseconds: well inside a 50 ms task with one fill to spare. */
export const DEFAULT_SLICE_MS = 24;

export interface SlicedLibraryOptions extends LibraryBuildOptions {
  /** The parts every fill of this bar renders from; the prebuilt fills were built with it. */
  share: RenderShare;
  /** Fills already built on this bar with `share`, used instead of building them again. */
  prebuilt?: readonly BuiltFill[];
  /** Milliseconds of work before the page is given a turn. */
  sliceMs?: number;
  /** The clock in milliseconds; `performance.now` by default. */
  now?: () => number;
}

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Builds every fill on the bar, the selected first, publishing all renders so far after each
 * batch of 12. Resolves to all renders, or to null once the run is stale (checked at every
 * yield and before each publication; nothing more is published). A failure rejects; batches
 * published before it stand. Each fill's `final` is rendered when first read, from `bar`.
 */
export async function buildLibraryInSlices(
  bar: AudioData,
  analysis: BarAnalysis,
  fills: readonly FillSpec[],
  options: SlicedLibraryOptions,
): Promise<BuiltFill[] | null> {
  bar = speakerMix(bar);
  const pause = options.yieldBetweenBatches ?? nextTurn;
  const now = options.now ?? (() => performance.now());
  const sliceMs = options.sliceMs ?? DEFAULT_SLICE_MS;
  const prebuilt = new Map((options.prebuilt ?? []).map((fill) => [fill.id, fill]));
  const ordered = selectedFirst(fills, options.selectedId);
  const built: BuiltFill[] = [];
  let sliceStart = now();
  for (let from = 0; from < ordered.length; from += LIBRARY_BATCH_SIZE) {
    for (const spec of ordered.slice(from, from + LIBRARY_BATCH_SIZE)) {
      if (now() - sliceStart >= sliceMs) {
        await pause();
        if (options.isStale()) return null;
        sliceStart = now();
      }
      const fill = prebuilt.get(spec.id) ?? buildFill(bar, analysis, spec, options.share);
      // Pictured within its slice: the pads of a published batch draw without mixing anything.
      void fill.fillWave;
      built.push(fill);
    }
    if (options.isStale()) return null;
    options.onBatch([...built]);
  }
  return built;
}
