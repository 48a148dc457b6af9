/**
 * The capture key beside the loop display: a large key with a red lamp, lit while a take runs.
 * A take starts and stops only on the native side's word: the key sends the request, and its
 * look follows `capturing` of the native state (the "toggleCapture" action). Without the bridge
 * the request goes nowhere.
 */
import { useActions, usePageStore } from "../screen/pageContext.ts";
import { CAPTURE_LAMP, captureKeyText, captureKeyTitle } from "./captureTexts.ts";
import "./CaptureKey.css";

/** Reads the take's length on every push while capturing; only this key re-renders for it. */
export function CaptureKey() {
  const { native } = usePageStore();
  const actions = useActions();
  const on = native.capturing.value;
  return (
    <button
      type="button"
      class="fp-key fp-key--big capture-key"
      data-on={on}
      data-tour="capture"
      title={captureKeyTitle(on)}
      onClick={() => actions.perform("toggleCapture")}
    >
      <span class="fp-led" data-on={on} style={{ "--led": CAPTURE_LAMP }} />
      {captureKeyText(on, on ? native.captureSeconds.value : 0)}
    </button>
  );
}
