/**
 * The source keys beside the loop display: "Korvex" toggles the library browser over the body,
 * "Capture" starts and stops a take of the track's own audio. A take starts and stops only on
 * the native side's word: the key sends the request and its look follows `capturing`.
 */
import { CaptureKey } from "../capture/CaptureKey.tsx";
import { usePageStore } from "../screen/pageContext.ts";
import "./SourceActions.css";

export function SourceActions({ onKorvex }: { readonly onKorvex: () => void }) {
  return (
    <div class="shell-source-actions">
      <KorvexKey onKorvex={onKorvex} />
      <CaptureKey />
    </div>
  );
}

function KorvexKey({ onKorvex }: { readonly onKorvex: () => void }) {
  const open = usePageStore().shell.view.value === "korvex";
  return (
    <button
      type="button"
      class="fp-key fp-key--big"
      data-on={open}
      title="Browse the Korvex library — audition free, fill any loop"
      onClick={onKorvex}
    >
      Korvex
    </button>
  );
}
