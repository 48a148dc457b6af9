/**
 * A signal effect owned by a component that runs at once when a signal it read changes, in the
 * same task. For what moves every animation frame (the playhead, a lane being played): the
 * framework's `useSignalEffect` defers each run to after the next paint through an animation
 * frame of its own (and a 35 ms timer beside it), so a value set once per frame in the meter loop
 * cost a second frame request per frame and showed one frame late.
 *
 * The callback may return a clean-up, as with `effect`; the latest callback given is the one run.
 */
import { effect } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";

export function useFrameEffect(run: () => void | (() => void)): void {
  const latest = useRef(run);
  latest.current = run;
  useEffect(() => effect(() => latest.current()), []);
}
