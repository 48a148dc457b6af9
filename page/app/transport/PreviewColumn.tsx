/**
 * The Preview column of the transport module: the round play key, the line under it and, when
 * the native preview can duck the track, "Mute track".
 */
import { useController } from "../screen/pageContext.ts";
import { keyName } from "../actions/actions.ts";
import { PlayKey } from "./PlayKey.tsx";
import "./PreviewColumn.css";

export function PreviewColumn() {
  const controller = useController();
  const { transport, store } = controller;
  const running = transport.running.value;
  const armed = transport.armed.value;
  const hostPlaying = store.hostPlaying.value;
  const status = running ? "Playing" : armed ? "At the bar…" : hostPlaying ? "Synced to DAW" : null;
  return (
    <div class="preview-column">
      <span class="fp-label">Preview</span>
      <PlayKey />
      <div class="preview-column__status">
        {status ? (
          <span class="preview-column__state">{status}</span>
        ) : (
          <span class="preview-column__hint">
            or press <kbd class="preview-column__cap">{keyName("togglePlay")}</kbd>
          </span>
        )}
      </div>
      {controller.canDuck() ? <MuteTrack /> : null}
    </div>
  );
}

function MuteTrack() {
  const controller = useController();
  const on = controller.store.duck.value;
  return (
    <button
      type="button"
      class="preview-column__mute"
      aria-pressed={on}
      title="While a preview plays, mute this track's own audio so the phrase isn't doubled by the loop it came from"
      onClick={() => controller.toggleDuck()}
    >
      <span class="fp-led" data-on={on} />
      Mute track
    </button>
  );
}
