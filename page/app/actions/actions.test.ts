/**
 * The actions table in node, through the screen's controller over a fresh page store: each
 * action does what its control did, and its enabled-when follows the store.
 */
import { describe, expect, test, vi } from "vitest";
import type { LoopSource } from "../../engine/intake/loopSource.ts";
import { syntheticLoop } from "../../engine/testing/syntheticLoop.ts";
import { STORAGE_KEYS } from "../shell/storage.ts";
import { controllerHarness, until } from "../testing/controllerHarness.ts";
import { ACTIONS, createActionRunner, keyName } from "./actions.ts";

const RATE = 16000;
const h = controllerHarness();

function actions() {
  const { controller } = h;
  return createActionRunner({ store: controller.page, controller });
}

function source(bars: number): LoopSource {
  return {
    id: -1,
    name: "Groove 100",
    data: syntheticLoop({ bpm: 100, bars, sampleRate: RATE }).audio,
    bpm: 100,
  };
}

describe("the actions table", () => {
  test("every entry is filed under its own name and has a label", () => {
    for (const [name, action] of Object.entries(ACTIONS)) {
      expect(action.name).toBe(name);
      expect(action.label.length).toBeGreaterThan(0);
    }
  });

  test("keys run only actions that take nothing but the press", () => {
    const keyed = Object.values(ACTIONS).filter((action) => action.keys?.length);
    expect(keyed.map((action) => action.name).sort()).toEqual([
      "closeTour",
      "exportPack",
      "togglePlay",
    ]);
  });

  test("a key is named as the page shows it; an action without keys names none", () => {
    expect([keyName("togglePlay"), keyName("closeTour"), keyName("save")]).toEqual([
      "Space",
      "Escape",
      null,
    ]);
  });
});

describe("the screen's actions", () => {
  test("play, Save and the bar steps are enabled only with something to act on", async () => {
    const run = actions();
    const { store } = h.controller;
    expect(
      ["togglePlay", "save", "previousBar", "nextBar"].map((n) => run.enabled(n as "save")),
    ).toEqual([false, false, false, false]);
    await h.controller.loadSource(source(2));
    await until(() => store.phrase.value !== null);
    expect(run.enabled("togglePlay")).toBe(true);
    expect(run.enabled("save")).toBe(true);
    expect([run.enabled("previousBar"), run.enabled("nextBar")]).toEqual([false, true]);
    run.perform("nextBar");
    expect(store.chosenBar.value).toBe(1);
    expect([run.enabled("previousBar"), run.enabled("nextBar")]).toEqual([true, false]);
    run.perform("previousBar");
    expect(store.chosenBar.value).toBe(0);
  });

  test("½× and 2× scale the play-at tempo and stop following the host", async () => {
    const run = actions();
    const { store } = h.controller;
    await h.controller.loadSource(source(1));
    run.perform("halfTempo");
    expect([store.tempo.value, store.followHost.value]).toEqual([50, false]);
    run.perform("doubleTempo");
    run.perform("doubleTempo");
    expect(store.tempo.value).toBe(200);
  });
});

describe("the shell's actions", () => {
  test("the tour opens, and closes only while open, remembering that it was seen", () => {
    const run = actions();
    const { shell } = h.controller.page;
    expect(run.enabled("closeTour")).toBe(false);
    run.perform("openTour");
    expect(shell.tourOpen.value).toBe(true);
    expect(run.enabled("closeTour")).toBe(true);
    run.perform("closeTour");
    expect(shell.tourOpen.value).toBe(false);
    expect(h.items.get(STORAGE_KEYS.tour)).toBe("1");
  });

  test("a chosen theme is kept in the store, on the document and in storage", () => {
    const shown: Record<string, string> = {};
    const documentElement = {
      setAttribute: (name: string, value: string) => (shown[name] = value),
    };
    vi.stubGlobal("document", { documentElement });
    actions().perform("chooseTheme", "aurora");
    expect(h.controller.page.shell.themeKey.value).toBe("aurora");
    expect(shown["data-theme"]).toBe("aurora");
    expect(h.items.get(STORAGE_KEYS.theme)).toBe("aurora");
  });
});
