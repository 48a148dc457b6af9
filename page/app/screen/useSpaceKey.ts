/**
 * Space toggles the audition like the play key: by code or key, without Cmd, Ctrl or Alt (Shift
 * does not matter), unless the focus is in a field. Watched in the capture phase at the window;
 * when it acts, its default and every further handler of the page are stopped.
 */
import { useEffect } from "preact/hooks";
import type { ScreenController } from "./screenController.ts";

/** Inputs, text areas, selects and content-editable elements keep their own Space. */
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable;
}

export function isSpacePress(event: KeyboardEvent): boolean {
  if (event.metaKey || event.ctrlKey || event.altKey) return false;
  return event.code === "Space" || event.key === " ";
}

export function useSpaceKey(controller: ScreenController): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isSpacePress(event) || isEditableTarget(event.target)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!event.repeat) controller.togglePlay();
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [controller]);
}
