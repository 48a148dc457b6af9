/**
 * One fill pad: its label, star, picture and beats badge. A click selects the fill, a
 * double-click plays the fill alone (once it is built), hovering names it on the status line;
 * the star keeps it on My Fills without selecting it. Pads re-render only when their own inputs
 * change (a build publishing them, the selection, a star), never per frame.
 */
import { memo } from "preact/compat";
import { useLayoutEffect, useMemo, useRef } from "preact/hooks";
import type { ExportFormat } from "../../engine/export/exportFile.ts";
import type { BuiltFill, WaveSummary } from "../../engine/render/fillTypes.ts";
import { useActions, useController } from "../screen/pageContext.ts";
import type { PadEntry } from "./padGroups.ts";
import {
  describedWavePicture,
  EMPTY_PICTURE,
  notesPicture,
  paintPicture,
  stepsPicture,
  wavePicture,
  type PadPicture,
} from "./padGraph.ts";

export interface PadProps {
  readonly entry: PadEntry;
  /** The built-in fill built on this bar, or null (always null for a described pad). */
  readonly built: BuiltFill | null;
  /** A described fill's picture from its last render this session, or null. */
  readonly describedWave: WaveSummary | null;
  readonly format: ExportFormat;
  readonly selected: boolean;
  readonly audition: boolean;
  readonly starred: boolean;
}

/** Pixels of the canvas's backing store: 4 per unit across, 3 per unit up. */
const CANVAS_WIDTH = 256;
const CANVAS_HEIGHT = 72;

function pictureOf(
  props: Pick<PadProps, "entry" | "built" | "describedWave" | "format" | "selected">,
): PadPicture {
  const { entry, built, describedWave, format, selected } = props;
  if (entry.kind === "described")
    return describedWave
      ? describedWavePicture(describedWave, entry.fill.style.color)
      : stepsPicture(entry.fill.spec, entry.fill.style.color);
  if (!built) return EMPTY_PICTURE;
  return format === "midi" ? notesPicture(built, selected) : wavePicture(built.fillWave, selected);
}

export const STAR_ON_TITLE = "Remove from My Fills";
export const STAR_OFF_TITLE = "Save to My Fills";

export const Pad = memo(function Pad(props: PadProps) {
  const { entry, built, describedWave, format, selected, audition, starred } = props;
  const controller = useController();
  const actions = useActions();
  const style = entry.kind === "described" ? entry.fill.style : entry.fill;
  const id = style.id;
  const described = entry.kind === "described";
  const disabled = !described && !built && !selected;
  const picture = useMemo(
    () => pictureOf({ entry, built, describedWave, format, selected }),
    [entry, built, describedWave, format, selected],
  );
  const canvas = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    if (canvas.current) paintPicture(canvas.current, picture);
  }, [picture]);
  const name = `${style.label} — ${style.blurb}`;
  const starTitle = starred ? STAR_ON_TITLE : STAR_OFF_TITLE;
  const select = () => {
    if (!disabled) controller.selectFill(id);
  };
  return (
    <div
      class="fp-pad"
      role="button"
      tabIndex={disabled ? -1 : 0}
      aria-label={name}
      aria-pressed={selected}
      aria-disabled={disabled ? true : undefined}
      title={name}
      data-on={selected}
      data-audition={audition}
      data-alone={audition}
      data-ready={described || built !== null}
      data-described={described}
      data-fill-id={id}
      style={{ "--pad": style.color }}
      onClick={select}
      onDblClick={() => {
        if (!disabled) controller.auditionFill(id);
      }}
      onKeyDown={(event) => {
        if (event.key !== "Enter" || event.target !== event.currentTarget) return;
        event.preventDefault();
        select();
      }}
      onMouseEnter={() => controller.hoverFill(id)}
      onMouseLeave={() => controller.hoverFill(null)}
    >
      <div class="fp-pad-top">
        <span class="fp-pad-name">{style.label}</span>
        <button
          type="button"
          class="fp-star"
          data-on={starred}
          aria-label={starTitle}
          aria-pressed={starred}
          title={starTitle}
          onClick={(event) => {
            event.stopPropagation();
            actions.perform("toggleStar", entry);
          }}
          onDblClick={(event) => event.stopPropagation()}
        >
          {starred ? "★" : "☆"}
        </button>
      </div>
      <div class="fp-pad-foot">
        <canvas
          ref={canvas}
          class="fp-pad-graph"
          width={CANVAS_WIDTH}
          height={CANVAS_HEIGHT}
          data-graph={picture.kind}
          data-marks={picture.bars.length}
          aria-hidden="true"
        />
        <span class="fp-badge">{style.beats === 4 ? "BAR" : `${style.beats}♩`}</span>
      </div>
    </div>
  );
});
