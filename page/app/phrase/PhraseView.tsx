/**
 * The phrase view (`fp-screen`): the two-bar phrase drawn as a coloured waveform with the fill's
 * region, tags, hit markers and a beat ruler, and the playhead. A click seeks (restarting a
 * running audition there); trying to drag the view explains where exports are dragged from; the
 * "Drop drum loop" key opens the file dialog.
 *
 * The view renders again only when the phrase or the screen's state texts change; the playhead
 * is moved by a signal effect on its own element, never by rendering, in the frame that moved it.
 */
import { useSignal } from "@preact/signals";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { builtInFills } from "../../engine/library/builtInFills.ts";
import type { WaveSummary } from "../../engine/render/fillTypes.ts";
import { LaneKeys } from "../automation/LaneKeys.tsx";
import { LaneOverlay } from "../automation/LaneOverlay.tsx";
import type { OutputLevel } from "../output/outputLevel.ts";
import { useFrameEffect } from "../output/useFrameEffect.ts";
import type { ScreenController } from "../screen/screenController.ts";
import { useController } from "../screen/pageContext.ts";
import { changedColumns, drawPhrase, drawPhraseColumns } from "./drawPhrase.ts";
import { fillFraction, fillHitMarks, passDividers, rulerCells } from "./phraseGeometry.ts";
import "./PhraseView.css";

/** How long the drag explanation stays. */
export const DRAG_HINT_MS = 2600;
export const DRAG_HINT = "To drag into your DAW, grab the gold strip at the very bottom ↓";

export function PhraseView() {
  const controller = useController();
  const { store } = controller;
  const phrase = store.phrase.value;
  const wave = store.phraseWave.value;
  const render = phrase?.render ?? null;
  const style = store.selectedStyle.value;
  const [dragHint, setDragHint] = useState(false);
  const hintTimer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(hintTimer.current), []);

  const fillFrom = fillFraction(render);
  const lastPass = render?.repeats ?? 2;
  const lastPassFrom = (lastPass - 1) / lastPass;
  const message = wave ? null : placeholderText(controller);
  const cells = useMemo(() => rulerCells(render), [render]);
  const dividers = useMemo(() => passDividers(render), [render]);
  const hits = useMemo(() => fillHitMarks(render), [render]);

  const seek = (event: MouseEvent) => {
    const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
    if (box.width > 0) controller.seek((event.clientX - box.left) / box.width);
  };

  const refuseDrag = (event: DragEvent) => {
    event.preventDefault();
    setDragHint(true);
    clearTimeout(hintTimer.current);
    hintTimer.current = setTimeout(() => setDragHint(false), DRAG_HINT_MS);
  };

  return (
    <div
      class="fp-screen phrase-view"
      data-tour="phrase"
      role="group"
      aria-label="Phrase"
      draggable={phrase !== null && !controller.output.draw.value}
      onDragStart={refuseDrag}
      onClick={seek}
      style={{ "--fill": style.color }}
    >
      <div class="phrase-view__fill" style={{ left: `${fillFrom * 100}%` }} />
      {wave ? (
        <WaveCanvas
          wave={wave}
          fillFrom={fillFrom}
          dividers={dividers}
          hits={hits}
          level={controller.output}
        />
      ) : (
        <div class="phrase-view__message">{message}</div>
      )}
      <span class="phrase-view__tag phrase-view__tag--first">Bar 1</span>
      <span
        class="phrase-view__tag phrase-view__tag--fill"
        style={{ left: `${lastPassFrom * 100}%` }}
        title={`${style.label}`}
      >
        ★ Bar {lastPass} — {style.label}
      </span>
      <LaneOverlay level={controller.output} />
      <LaneKeys
        level={controller.output}
        transport={controller.transport}
        firstPassEnd={1 / lastPass}
      />
      <button
        type="button"
        class="fp-key phrase-view__drop"
        data-on={store.fileDragOver.value}
        title="Drag a drum loop anywhere onto Tamberlo — or click to browse. WAV, AIFF, MP3, FLAC, M4A."
        onClick={(event) => {
          event.stopPropagation();
          controller.openFileDialog();
        }}
      >
        Drop drum loop
      </button>
      <div class="phrase-view__ruler" aria-hidden="true">
        {cells.map((cell, index) => (
          <span key={index} class="phrase-view__cell" data-downbeat={cell.downbeat}>
            {cell.beat}
          </span>
        ))}
      </div>
      <Playhead />
      {dragHint ? <div class="phrase-view__hint">{DRAG_HINT}</div> : null}
    </div>
  );
}

function placeholderText(controller: ScreenController): string {
  const { store } = controller;
  if (store.loading.value || !store.loop.value) return "Loading the loop…";
  if (store.stretching.value) return "Stretching…";
  if (store.building.value) return `Building ${builtInFills.length} fills…`;
  return "…";
}

interface WaveCanvasProps {
  wave: WaveSummary;
  fillFrom: number;
  dividers: readonly number[];
  hits: ReturnType<typeof fillHitMarks>;
  /** While its lane plays, each column is drawn taller by the lane's gain at its centre. */
  level: OutputLevel;
}

/** What the canvas shows: the picture's inputs, its size in CSS pixels and each column's level. */
interface DrawnWave {
  readonly wave: WaveSummary;
  readonly fillFrom: number;
  readonly dividers: readonly number[];
  readonly hits: ReturnType<typeof fillHitMarks>;
  readonly zoomTick: number;
  readonly width: number;
  readonly height: number;
  readonly divider: string;
  readonly levels: Float64Array;
}

/**
 * The waveform, drawn whole when its inputs change and when the page zoom changes. While the
 * level lane alone changes (recorded or drawn, every frame), only the columns whose level moved
 * are drawn again.
 */
function WaveCanvas({ wave, fillFrom, dividers, hits, level }: WaveCanvasProps) {
  const columnGain = level.columnGain.value;
  const canvas = useRef<HTMLCanvasElement>(null);
  const drawn = useRef<DrawnWave | null>(null);
  const [zoomTick, setZoomTick] = useState(0);

  useEffect(() => {
    const onResize = () => setZoomTick((tick) => tick + 1);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  useLayoutEffect(() => {
    const element = canvas.current;
    const ctx = element?.getContext("2d");
    if (!element || !ctx) return;
    const columns = wave.peaks.length;
    const levels = new Float64Array(columns);
    for (let c = 0; c < columns; c++) levels[c] = columnGain ? columnGain((c + 0.5) / columns) : 1;
    const levelAt = (c: number) => levels[c];
    const last = drawn.current;
    if (
      last &&
      last.wave === wave &&
      last.fillFrom === fillFrom &&
      last.dividers === dividers &&
      last.hits === hits &&
      last.zoomTick === zoomTick
    ) {
      const picture = { wave, fillFrom, dividers, hits, levelAt };
      const changed = changedColumns(last.levels, levels);
      drawPhraseColumns(ctx, last.width, last.height, picture, last.divider, changed);
      drawn.current = { ...last, levels };
      return;
    }
    const width = element.clientWidth;
    const height = element.clientHeight;
    const uiScale =
      Number(getComputedStyle(document.documentElement).getPropertyValue("--ui-scale")) || 1;
    const scale = (window.devicePixelRatio || 1) * uiScale;
    element.width = Math.max(1, Math.round(width * scale));
    element.height = Math.max(1, Math.round(height * scale));
    ctx.setTransform(
      element.width / Math.max(1, width),
      0,
      0,
      element.height / Math.max(1, height),
      0,
      0,
    );
    const divider =
      getComputedStyle(element).getPropertyValue("--divider").trim() || "rgba(255,255,255,0.12)";
    drawPhrase(ctx, width, height, { wave, fillFrom, dividers, hits, levelAt }, divider);
    drawn.current = { wave, fillFrom, dividers, hits, zoomTick, width, height, divider, levels };
  }, [wave, fillFrom, dividers, hits, zoomTick, columnGain]);

  return <canvas ref={canvas} class="phrase-view__wave" aria-hidden="true" />;
}

/**
 * The playhead line: moved per frame from the transport's signals, not by rendering, by a
 * translation of its own small layer (no layout or repaint of the view); moved in the meter
 * loop's frame itself (no frame request of its own).
 */
function Playhead() {
  const controller = useController();
  const line = useRef<HTMLDivElement>(null);
  /** The view's width, kept by a resize observer: read in a frame it would force a layout. */
  const viewWidth = useSignal(0);
  useEffect(() => {
    const parent = line.current?.parentElement;
    if (!parent) return;
    viewWidth.value = parent.clientWidth;
    if (typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(() => (viewWidth.value = parent.clientWidth));
    observer.observe(parent);
    return () => observer.disconnect();
  }, [viewWidth]);
  useFrameEffect(() => {
    const { transport, store } = controller;
    const element = line.current;
    const total = store.phrase.value?.totalSec ?? 0;
    const running = transport.running.value;
    const armed = transport.armed.value;
    const position = transport.playheadSec.value;
    const width = viewWidth.value;
    if (!element) return;
    const shown = total > 0 && (running || armed || position > 0);
    // Only what changed is written: an unchanged style costs nothing in the frame.
    setStyle(element, "display", shown ? "block" : "none");
    if (!shown) return;
    setStyle(element, "opacity", running ? "1" : "0.5");
    setStyle(
      element,
      "transform",
      `translateX(${((Math.min(position, total) / total) * width).toFixed(2)}px)`,
    );
  });
  return <div ref={line} class="phrase-view__playhead" style={{ display: "none" }} />;
}

function setStyle(element: HTMLElement, name: "display" | "opacity" | "transform", value: string) {
  if (element.style[name] !== value) element.style[name] = value;
}
