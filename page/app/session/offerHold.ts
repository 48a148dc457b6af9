/**
 * The first start's hand-overs wait for the native side's answer to "ready" ("zkRestore") when
 * the page's address says a session is to be restored ("restore=1", set by the native side as
 * it opens the page). A starter handed over before that answer would be auditioned (its phrase
 * sent to the voice) only to be replaced by the kept loop a moment later; held until the answer,
 * the first phrase the voice gets is the kept one. A start with nothing to restore waits for
 * nothing. The native side answers "ready" at once; one that never answers costs
 * `OFFER_WAIT_MS` once. Without the bridge (a plain browser) nothing waits. A hold that
 * happened is marked on the page's timeline ("tamberlo:offer-hold-start", "…-end").
 */
import { effect, type ReadonlySignal } from "@preact/signals";
import { markFirst } from "../../engine/core/stageMarks.ts";

/** The address parameter by which the native side says a session is to be restored. */
export const RESTORE_PARAM = "restore";

/** Whether this page was opened to restore a session (its address says so). */
export function restoreExpected(search: string = window.location.search): boolean {
  return new URLSearchParams(search).get(RESTORE_PARAM) === "1";
}

/** The longest the first hand-over waits for the offer, in ms. */
export const OFFER_WAIT_MS = 1000;

export interface OfferHold {
  /** Runs `handOver` now when the offer is heard (or not awaited), else once it is or the wait ends. */
  after(handOver: () => void): void;
  /** Stops waiting (the page is closing): whatever is held is dropped. */
  stop(): void;
}

/**
 * Holds hand-overs until `offered` holds or `waitMs` have passed since this call; `awaited`
 * false (no bridge) holds nothing. Held hand-overs run in the order they were given.
 */
export function holdUntilOffered(
  offered: ReadonlySignal<boolean>,
  awaited: boolean,
  waitMs = OFFER_WAIT_MS,
): OfferHold {
  let open = !awaited;
  let held: (() => void)[] = [];
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopWatch = () => {};
  const release = () => {
    if (open) return;
    open = true;
    clearTimeout(timer);
    stopWatch();
    if (held.length > 0) markFirst("offer-hold-end");
    for (const run of held.splice(0)) run();
  };
  if (!open) {
    timer = setTimeout(release, waitMs);
    stopWatch = effect(() => {
      if (offered.value) queueMicrotask(release);
    });
  }
  return {
    after(handOver) {
      if (open) handOver();
      else {
        markFirst("offer-hold-start");
        held.push(handOver);
      }
    },
    stop() {
      clearTimeout(timer);
      stopWatch();
      held = [];
      open = true;
    },
  };
}
