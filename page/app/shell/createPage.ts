/**
 * Makes the page: its store, the screen's controller working in it, the actions bound to both
 * and the shell's controller. `main.tsx` makes one at start; nothing is made at import.
 */
import type { AudioPlatform } from "../../engine/platform/audioPlatform.ts";
import { webAudioPlatform } from "../../engine/platform/webAudioPlatform.ts";
import { createActionRunner } from "../actions/actions.ts";
import { ScreenController } from "../screen/screenController.ts";
import { createPageStore } from "../store/pageStore.ts";
import { createShellController } from "./shellController.ts";

export function createPage(platform: AudioPlatform = webAudioPlatform) {
  const store = createPageStore();
  const controller = new ScreenController(platform, store);
  return {
    store,
    controller,
    actions: createActionRunner({ store, controller }),
    shell: createShellController(store),
  };
}

export type Page = ReturnType<typeof createPage>;
