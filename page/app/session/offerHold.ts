/**
 * The first start's hand-overs wait for the native side's answer to "ready" ("zkRestore").
 * When that answer offers a session to restore, a starter handed over before it would be
 * auditioned (its phrase sent to the voice) only to be replaced by the kept loop a moment later;
 * held until the answer, the first phrase the voice gets is the kept one. The native side
 * answers "ready" at once, with "restore" false when there is nothing to restore, so a fresh
 * start waits for one bridge round trip at most (the starter's decode usually takes longer). A
 * native side that never answers costs `OFFER_WAIT_MS` once; without the bridge (a plain
 * browser) nothing waits. A hold that happened is marked on the page's timeline
 * ("tamberlo:offer-hold-start", "tamberlo:offer-hold-end"), for the figures.
 */
import { effect, type ReadonlySignal } from "@preact/signals";
import { markFirst } from "../../engine/core/stageMarks.ts";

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
