/**
 * The capture key's and the loop display's texts while a take runs. `seconds` is the length of
 * the take so far as the native side reports it; it is shown with one decimal.
 */

/** The capture key's lamp. */
export const CAPTURE_LAMP = "#d8483b";

function secondsText(seconds: number): string {
  return `${(Number.isFinite(seconds) ? Math.max(0, seconds) : 0).toFixed(1)}s`;
}

/** "Capture", or while capturing "Stop 2.3s". */
export function captureKeyText(capturing: boolean, seconds: number): string {
  return capturing ? `Stop ${secondsText(seconds)}` : "Capture";
}

export function captureKeyTitle(capturing: boolean): string {
  return capturing
    ? "Stop — Tamberlo finds the loop inside what it heard"
    : "Record whatever's playing through the plugin";
}

/** What the loop display shows instead of the loop while a take runs. */
export function captureOverride(seconds: number): { title: string; sub: string } {
  return {
    title: "Listening to your track",
    sub: `Capturing · ${secondsText(seconds)} — stop once the loop has played`,
  };
}
