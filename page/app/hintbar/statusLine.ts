/**
 * What the hint bar's status line says: the first message that applies, in a fixed order of
 * priority, else the line about the hovered or selected fill. Each input lives as long as its
 * message is current (`messageLifetime.ts`): a lower message shows again once a higher one ends.
 */

import type { StretchProgress } from "../../engine/stretch/stretchScheduler.ts";

export interface FillLineStyle {
  readonly color: string;
  readonly label: string;
  readonly blurb: string;
}

export interface StatusInputs {
  /** Loading, decoding, building or refused-drop error; cleared when the next load starts. */
  readonly error: string | null;
  /** The last save's failure; cleared by the next save. */
  readonly saveError: string | null;
  /** The last fill pack's outcome (where it went, or why it stopped), while it is current. */
  readonly packMessage?: { readonly text: string; readonly warning: boolean } | null;
  /** The shell's paused-track warning. */
  readonly silentHint: string | null;
  readonly describeMessage: string | null;
  readonly describeProgress: string | null;
  /** The level automation's text (recording is a warning); not shown under an overlay. */
  readonly levelText: { readonly text: string; readonly warning: boolean } | null;
  readonly overlayShown: boolean;
  readonly shellHint: string | null;
  readonly loading: boolean;
  readonly stretching: boolean;
  /** Where the pending stretch is, while one waits or runs (the status line says which). */
  readonly stretchProgress?: StretchProgress | null;
  readonly building: boolean;
  /** How many built-in fills a library build makes. */
  readonly fillCount: number;
  /** The hovered pad's fill, else the selected one. */
  readonly fill: FillLineStyle;
  readonly running: boolean;
}

export type StatusLine =
  | { readonly kind: "message"; readonly warning: boolean; readonly text: string }
  | {
      readonly kind: "fill";
      readonly fill: FillLineStyle;
      /** The label-coloured tail after the blurb, starting with "· ". */
      readonly tail: string;
      /** The whole line as one text, for the tooltip. */
      readonly text: string;
    };

const warning = (text: string): StatusLine => ({ kind: "message", warning: true, text });
const message = (text: string): StatusLine => ({ kind: "message", warning: false, text });

export function statusLine(inputs: StatusInputs): StatusLine {
  if (inputs.error) return warning(inputs.error);
  if (inputs.saveError) return warning(inputs.saveError);
  if (inputs.packMessage)
    return inputs.packMessage.warning
      ? warning(inputs.packMessage.text)
      : message(inputs.packMessage.text);
  if (inputs.silentHint) return warning(inputs.silentHint);
  if (inputs.describeMessage) return message(inputs.describeMessage);
  if (inputs.describeProgress) return message(inputs.describeProgress);
  if (inputs.levelText && !inputs.overlayShown)
    return inputs.levelText.warning
      ? warning(inputs.levelText.text)
      : message(inputs.levelText.text);
  if (inputs.shellHint) return message(inputs.shellHint);
  if (inputs.loading) return message("Loading the loop…");
  if (inputs.stretching) return message(stretchText(inputs.stretchProgress ?? null));
  if (inputs.building) return message(`Building ${inputs.fillCount} fills from this loop…`);
  const tail = inputs.running
    ? "· switch pads to hear them in time"
    : "· click a pad to load it · double-click to hear just the fill";
  const { fill } = inputs;
  return { kind: "fill", fill, tail, text: `${fill.label.toUpperCase()} ${fill.blurb} ${tail}` };
}

/**
 * The stretch's state line: waiting for the tempo to settle, asking the native stretch, or
 * stretching in the page (no native stretch, or it failed or did not answer in time).
 */
export function stretchText(progress: StretchProgress | null): string {
  if (!progress) return "Stretching to the new tempo…";
  const bpm = `${progress.tempo.toFixed(1)} BPM`;
  switch (progress.phase) {
    case "settling":
      return `Tempo ${bpm}: waiting for it to hold still…`;
    case "native":
      return `Stretching to ${bpm}…`;
    case "page":
      return `Stretching to ${bpm} in the page…`;
  }
}
