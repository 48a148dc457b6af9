/**
 * The source keys beside the loop display: "Korvex" toggles the library browser over the body,
 * "Capture" starts and stops a take of the track's own audio. A take starts and stops only on
 * the native side's word: the key sends the request and its look follows `capturing`.
 */
import { sendToNative } from "../bridge/bridge.ts";
import { captureSeconds, capturing } from "../store/nativeState.ts";
import { shellView } from "../store/shellState.ts";
import "./SourceActions.css";

export function toggleKorvex(): void {
  shellView.value = shellView.value === "korvex" ? "fills" : "korvex";
}

export function SourceActions() {
  return (
    <div class="shell-source-actions">
      <KorvexKey />
      <CaptureKey />
    </div>
  );
}

function KorvexKey() {
  const open = shellView.value === "korvex";
  return (
    <button
      type="button"
      class="fp-key fp-key--big"
      data-on={open}
      title="Browse the Korvex library — audition free, fill any loop"
      onClick={toggleKorvex}
    >
      Korvex
    </button>
  );
}

/** Reads the take's length every push while capturing; only this key re-renders for it. */
function CaptureKey() {
  const on = capturing.value;
  return (
    <button
      type="button"
      class="fp-key fp-key--big shell-capture-key"
      data-on={on}
      data-tour="capture"
      title={
        on
          ? "Stop — Tamberlo finds the loop inside what it heard"
          : "Record whatever's playing through the plugin"
      }
      onClick={() => sendToNative({ type: on ? "stopCapture" : "startCapture" })}
    >
      <span class="fp-led" data-on={on} style={{ "--led": "#d8483b" }} />
      {on ? `Stop ${captureSeconds.value.toFixed(1)}s` : "Capture"}
    </button>
  );
}
