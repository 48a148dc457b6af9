/**
 * The page's one store: what the native side reports (`native`), the shell's state (`shell`)
 * and the main screen's (`screen`, with the fill browser's under `screen.library`). Every value
 * is a signal or a computed signal, so a view re-renders only when what it reads changes.
 *
 * Per-frame values (the playhead, the meters, the fader's cap while the lane plays) are not in
 * the store: the screen controller's meter loop writes them straight to their elements and
 * canvases once per animation frame.
 *
 * Made by a function, never a module singleton: the page makes one at start, and a test (or a
 * second screen) makes its own. A later session record can be read from and restored into
 * these signals in one place.
 */
import { createNativeStore } from "./nativeState.ts";
import { createScreenStore } from "./screenStore.ts";
import { createShellStore } from "./shellState.ts";

export function createPageStore() {
  return {
    native: createNativeStore(),
    shell: createShellStore(),
    screen: createScreenStore(),
  };
}

export type PageStore = ReturnType<typeof createPageStore>;
