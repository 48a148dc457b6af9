/**
 * The screen's controller in node, as the controller tests use it: a fresh controller over a
 * fresh page store and the engine's own decoder, started before each test and disposed of after
 * it, with a window that is only an event target, no animation frames, an empty memory storage
 * and no network (a request fails as an offline browser's does, so nothing leaves the test).
 */
import { afterEach, beforeEach, vi } from "vitest";
import { nodeAudioPlatform } from "../../engine/platform/nodeAudioPlatform.ts";
import { ScreenController } from "../screen/screenController.ts";
import { memoryStorage } from "./memoryStorage.ts";

export interface ControllerHarness {
  /** This test's controller, started. */
  readonly controller: ScreenController;
  /** What this test's controller has stored, by key. */
  readonly items: Map<string, string>;
}

/** Installs the harness for the tests of the calling file; read its fields inside a test. */
export function controllerHarness(): ControllerHarness {
  let controller: ScreenController | null = null;
  let items = new Map<string, string>();
  beforeEach(() => {
    items = new Map();
    vi.stubGlobal("localStorage", memoryStorage(items));
    vi.stubGlobal("window", new EventTarget());
    vi.stubGlobal("requestAnimationFrame", () => 0);
    vi.stubGlobal("cancelAnimationFrame", () => undefined);
    vi.stubGlobal("fetch", () => Promise.reject(new TypeError("Failed to fetch")));
    controller = new ScreenController(nodeAudioPlatform);
    controller.start();
  });
  afterEach(() => {
    controller?.dispose();
    controller = null;
    vi.unstubAllGlobals();
  });
  return {
    get controller() {
      if (!controller) throw new Error("the controller exists only inside a test");
      return controller;
    },
    get items() {
      return items;
    },
  };
}

/** Waits until `ready` answers true (builds and stretches run on timers); fails after the timeout. */
export async function until(ready: () => boolean, timeoutMs = 20_000): Promise<void> {
  const start = Date.now();
  while (!ready()) {
    if (Date.now() - start > timeoutMs) throw new Error("timed out");
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}
