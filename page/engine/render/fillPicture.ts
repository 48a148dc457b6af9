/**
 * A fill's pad picture in a library build, drawn without rendering its final pass: the picture
 * reads only the mean of the two channels from the fill's start, so the fill is mixed once, in
 * one channel, from the mean of the bar's channels. Mixing is linear, so this is the mean of the
 * final pass's channels to float rounding, at half the mixing and reading.
 */
import { makeAudioData, type AudioData } from "../core/audioData.ts";
import type { FillRender, WaveSummary } from "./fillTypes.ts";
import { mixToMono } from "../core/mixToMono.ts";
import { fadedBarOf, finalPassFrames, mixSteps } from "./renderFill.ts";
import type { PictureParts, RenderShare } from "./renderShare.ts";
import { FILL_WAVE_COLUMNS, summarizeSounding } from "./summarizeWave.ts";

/** The 64-column picture of the fill from its start, as `summarizeWave` draws the final pass. */
export function pictureFill(bar: AudioData, plan: FillRender, share: RenderShare): WaveSummary {
  const rate = bar.sampleRate;
  const frames = finalPassFrames(plan, rate);
  const pictureFrom = Math.max(0, Math.floor(plan.fillStart * rate));
  const parts = (share.picture ??= makePictureParts(bar));
  const mix = clearedMix(parts, frames);
  let from = pictureFrom;
  for (const step of plan.hits) {
    from = Math.min(from, Math.max(0, Math.ceil((plan.fillStart + step.at) * rate)));
  }
  let soundEnd = 0;
  if (plan.fillStart > 0) {
    // The bar's fade ends at the fill's start, so only its last frames reach the picture.
    const faded = fadedBarOf(bar, plan.fillStart, frames, Math.min(2, bar.numberOfChannels), share);
    const [first, second = first] = faded;
    soundEnd = first.length;
    for (let n = pictureFrom; n < soundEnd; n++) mix[n] = (first[n] + second[n]) * 0.5;
  }
  soundEnd = mixSteps([mix], parts.mono, plan, parts.slices, soundEnd);
  parts.from = from;
  parts.to = soundEnd;
  const pictured = makeAudioData([mix.subarray(pictureFrom)], rate);
  return summarizeSounding(pictured, FILL_WAVE_COLUMNS, soundEnd - pictureFrom);
}

function makePictureParts(bar: AudioData): PictureParts {
  const mono =
    bar.numberOfChannels > 1
      ? makeAudioData(
          [
            mixToMono(
              makeAudioData([bar.getChannelData(0), bar.getChannelData(1)], bar.sampleRate),
            ),
          ],
          bar.sampleRate,
        )
      : bar;
  return { mono, slices: new Map(), mix: new Float32Array(0), from: 0, to: 0 };
}

/** The parts' mix channel, `frames` long and all 0. */
function clearedMix(parts: PictureParts, frames: number): Float32Array {
  if (parts.mix.length !== frames) parts.mix = new Float32Array(frames);
  else parts.mix.fill(0, parts.from, parts.to);
  return parts.mix;
}
