/**
 * What the Export column says: rates in kHz, the Rate value with its capped mark and titles, the
 * bit depths' labels and hints, and the drum maps' short labels.
 */
import type { DrumMap } from "../../engine/export/drumMaps.ts";
import type { WavBitDepth } from "../../engine/export/wavWriter.ts";
import type { RateSetting } from "../../engine/intake/sourceRate.ts";

/** A rate as r / 1000 with one decimal, a trailing ".0" removed, and " kHz": "44.1 kHz", "48 kHz". */
export function rateText(rateHz: number): string {
  return `${(rateHz / 1000).toFixed(1).replace(/\.0$/, "")} kHz`;
}

export const BIT_DEPTH_TEXTS: Readonly<Record<WavBitDepth, { label: string; hint: string }>> = {
  16: { label: "16-bit", hint: "Hardware samplers and anything that has to be small. Dithered." },
  24: { label: "24-bit", hint: "What the Korvex ships. The right answer for a DAW." },
  32: { label: "32-bit float", hint: "Exactly what was rendered, no quantising at all." },
};

/** The Depth well's title: one line per depth, label " — " hint. */
export const DEPTH_TITLE = ([16, 24, 32] as const)
  .map((depth) => `${BIT_DEPTH_TEXTS[depth].label} — ${BIT_DEPTH_TEXTS[depth].hint}`)
  .join("\n");

export const RATE_TITLE =
  "Sample rate for the exported WAV. This is the rate the whole tool works at, so changing it rebuilds every fill.";
export const CAPPED_NOTE = "* Capped at the source's own rate.";
export const MAP_TITLE = "Which sampler's keymap the notes land on";
export const MIDI_NOTE = "Unquantized, channel 10. Carries the arrangement, not the audio.";
export const MATCH_SOURCE = "Match source";

export interface RateDisplay {
  /** The well's value: "Source", "48 kHz", or the source's rate and "*" when capped. */
  readonly value: string;
  readonly capped: boolean;
  readonly title: string;
}

/**
 * The Rate well for a setting and the rate the loop's audio actually has (null before any loop).
 * A fixed setting above the loop's rate is capped: the export is written at the loop's rate, and
 * the well says so.
 */
export function rateDisplay(setting: RateSetting, loopRateHz: number | null): RateDisplay {
  if (setting === "source") return { value: "Source", capped: false, title: RATE_TITLE };
  if (loopRateHz !== null && loopRateHz < setting) {
    return {
      value: `${rateText(loopRateHz)}*`,
      capped: true,
      title: `This loop is ${loopRateHz / 1000} kHz. Exporting it higher would add file size, not detail.`,
    };
  }
  return { value: rateText(setting), capped: false, title: RATE_TITLE };
}

/** A map's label without a trailing part in parentheses: "Addictive Drums 2". */
export function shortMapLabel(map: DrumMap): string {
  return map.label.replace(/\s*\([^()]*\)\s*$/, "");
}
