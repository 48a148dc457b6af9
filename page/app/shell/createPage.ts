/**
 * Makes the page: its store, the screen's controller working in it, the actions bound to both
 * and the shell's controller. `main.tsx` makes one at start; nothing is made at import.
 */
import { effect } from "@preact/signals";
import type { AudioPlatform } from "../../engine/platform/audioPlatform.ts";
import { webAudioPlatform } from "../../engine/platform/webAudioPlatform.ts";
import { createActionRunner } from "../actions/actions.ts";
import { ScreenController } from "../screen/screenController.ts";
import { createPageStore } from "../store/pageStore.ts";
import { createShellController } from "./shellController.ts";

export function createPage(platform: AudioPlatform = webAudioPlatform) {
  const store = createPageStore();
  const controller = new ScreenController(platform, store);
  // Each loop handed over reaches the screen at once, not after the shell has rendered it and the
  // screen's effect has waited for the next paint (the screen's own call for the same loop then
  // does nothing). The first starter's phrase is built a frame or more sooner this way.
  effect(() => {
    const source = store.shell.loopSource.value;
    if (source) void controller.loadSource(source);
  });
  return {
    store,
    controller,
    actions: createActionRunner({ store, controller }),
    shell: createShellController(store),
  };
}

export type Page = ReturnType<typeof createPage>;
