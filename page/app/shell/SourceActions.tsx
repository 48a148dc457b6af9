/**
 * The source keys beside the loop display: "Korvex" toggles the library browser over the body,
 * "Capture" starts and stops a take of the track's own audio. A take starts and stops only on
 * the native side's word: the key sends the request and its look follows `capturing`.
 */
import { CaptureKey } from "../capture/CaptureKey.tsx";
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
