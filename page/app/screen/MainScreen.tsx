/**
 * The fill designer: loop chooser, transport, library and hint bar. This first cut only shows
 * the shell's slots and the loop handed over; the regions land one by one.
 */
import type { MainScreenProps } from "../shell/chrome.ts";

export function MainScreen(props: MainScreenProps) {
  const { chrome, source } = props;
  return (
    <div class="fp">
      <header class="fp-topbar">
        {chrome.brand}
        <div class="fp-well">{chrome.loopOverride?.title ?? source?.name ?? "Loading a loop…"}</div>
        {chrome.sourceActions}
      </header>
      {chrome.banner}
      <footer class="fp-hintbar">
        <span>{chrome.silentHint ?? chrome.shellHint ?? ""}</span>
        {chrome.hintRight}
      </footer>
      {chrome.overlay}
    </div>
  );
}
