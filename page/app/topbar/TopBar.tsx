/**
 * The top bar, 56 px: the shell's brand (212 px), then centred the previous-starter key, the loop
 * display, the next-starter key and the shell's source keys, and at the right (212 px) the Host
 * well.
 */
import type { Chrome } from "../shell/chrome.ts";
import { HostWell } from "./HostWell.tsx";
import { LoopDisplay } from "./LoopDisplay.tsx";
import "./TopBar.css";

interface TopBarProps {
  chrome: Chrome;
  /** Name of the latest loop the shell handed over, to tell its loop from the user's file. */
  latestSourceName: string | undefined;
}

export function TopBar({ chrome, latestSourceName }: TopBarProps) {
  const menu = chrome.loopMenu;
  return (
    <header class="topbar">
      <div class="topbar__brand">{chrome.brand}</div>
      <div class="topbar__centre">
        <button
          type="button"
          class="fp-key topbar__step"
          title="Previous starter loop"
          aria-label="Previous loop"
          onClick={menu.onPrev}
        >
          <StepIcon direction="left" />
        </button>
        <LoopDisplay chrome={chrome} latestSourceName={latestSourceName} />
        <button
          type="button"
          class="fp-key topbar__step"
          title="Next starter loop"
          aria-label="Next loop"
          onClick={menu.onNext}
        >
          <StepIcon direction="right" />
        </button>
        <div class="topbar__actions">{chrome.sourceActions}</div>
      </div>
      <HostWell />
    </header>
  );
}

export function StepIcon({ direction }: { direction: "left" | "right" }) {
  return (
    <svg width="8" height="10" viewBox="0 0 8 10" aria-hidden="true">
      <path
        d={direction === "left" ? "M6.5 1 2 5l4.5 4" : "M1.5 1 6 5 1.5 9"}
        fill="none"
        stroke="currentColor"
        stroke-width="1.6"
        stroke-linecap="round"
        stroke-linejoin="round"
      />
    </svg>
  );
}
