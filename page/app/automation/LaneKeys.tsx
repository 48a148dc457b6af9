/**
 * The lane keys at the top right of the phrase's first pass: Rec (a red lamp, pulsing while
 * armed and the phrase is not running), Draw, Read (lit while a lane plays; disabled without a
 * lane) and Clear (disabled without a lane). Clicks on them never seek. The keys render only
 * when a state they show changes, not on every recorded frame.
 */
import { useComputed } from "@preact/signals";
import type { OutputLevel } from "../output/outputLevel.ts";
import type { PreviewTransport } from "../transport/previewTransport.ts";
import { LANE_KEY_TITLES } from "./laneTexts.ts";
import "./LaneKeys.css";

export interface LaneKeysProps {
  readonly level: OutputLevel;
  readonly transport: PreviewTransport;
  /** Where the first pass ends, as a fraction of the view's width. */
  readonly firstPassEnd: number;
}

export function LaneKeys({ level, transport, firstPassEnd }: LaneKeysProps) {
  const hasLane = useComputed(() => level.lane.value !== null).value;
  const rec = level.rec.value;
  const draw = level.draw.value;
  const read = level.read.value;
  const pulse = rec && !transport.running.value;
  const act = (action: () => void) => (event: MouseEvent) => {
    event.stopPropagation();
    action();
  };
  const keep = (event: Event) => event.stopPropagation();
  return (
    <div
      class="lane-keys"
      role="group"
      aria-label="Level automation"
      style={{ right: `calc(${(1 - firstPassEnd) * 100}% + 6px)` }}
      onPointerDown={keep}
      onDblClick={keep}
    >
      <button
        type="button"
        class="fp-key lane-keys__key"
        data-on={rec}
        aria-pressed={rec}
        title={LANE_KEY_TITLES.rec}
        onClick={act(() => level.toggleRec())}
      >
        <span class="lane-keys__lamp" data-on={rec} data-pulse={pulse} />
        Rec
      </button>
      <button
        type="button"
        class="fp-key lane-keys__key"
        data-on={draw}
        aria-pressed={draw}
        title={LANE_KEY_TITLES.draw}
        onClick={act(() => level.toggleDraw())}
      >
        Draw
      </button>
      <button
        type="button"
        class="fp-key lane-keys__key"
        data-on={hasLane && read}
        aria-pressed={hasLane && read}
        disabled={!hasLane}
        title={LANE_KEY_TITLES.read}
        onClick={act(() => level.toggleRead())}
      >
        Read
      </button>
      <button
        type="button"
        class="fp-key lane-keys__key"
        disabled={!hasLane}
        title={LANE_KEY_TITLES.clear}
        onClick={act(() => level.clear())}
      >
        Clear
      </button>
    </div>
  );
}
