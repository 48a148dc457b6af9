/**
 * The fill browser's rules in node, through the screen's controller: a described fill built on
 * this machine is added, selected and rendered on the bar by itself (its phrase and picture
 * following), stars are stored, and the selection falls back when a saved fill is unstarred.
 */
import { describe, expect, test } from "vitest";
import type { LoopSource } from "../../engine/intake/loopSource.ts";
import { syntheticLoop } from "../../engine/testing/syntheticLoop.ts";
import { until, controllerHarness } from "../testing/controllerHarness.ts";

const RATE = 16000;
const source: LoopSource = {
  id: -1,
  name: "Groove 100",
  data: syntheticLoop({ bpm: 100, bars: 2, sampleRate: RATE }).audio,
  bpm: 100,
};

const h = controllerHarness();

describe("described fills", () => {
  test("built here, added to the session, selected, rendered alone; its picture is kept", async () => {
    const { store, library } = h.controller;
    await h.controller.loadSource(source);
    library.describe.text.value = "busy gospel chops whole bar";
    await library.describe.submit();
    const [fill] = store.library.session.value;
    expect(fill.id).toMatch(/^custom:\d+$/);
    expect(store.selectedId.value).toBe(fill.id);
    expect(store.selectedStyle.value).toBe(fill.style);
    expect(library.describe.progress.state.value).toBe("render");
    // The loop's first phrase may still be on its way: wait for the described fill's own.
    await until(() => store.phrase.value?.fill.id === fill.id);
    expect(library.describe.progress.state.value).toBe("done");
    expect(store.library.describedWaves.value.get(fill.id)?.peaks).toHaveLength(64);
    // Another fill selected: the described render is dropped, the picture stays.
    h.controller.selectFill("paradiddle");
    expect(store.library.describedRender.value).toBeNull();
    expect(store.library.describedWaves.value.has(fill.id)).toBe(true);
    // Selected again: rendered again.
    h.controller.selectFill(fill.id);
    await until(() => store.phrase.value?.fill.id === fill.id);
  });

  test("starred into My Fills and stored; unstarred while selected, the phrase and label fall back", async () => {
    const { store, library } = h.controller;
    await h.controller.loadSource(source);
    library.describe.text.value = "lazy soul fill";
    await library.describe.submit();
    const [fill] = store.library.session.value;
    const entry = { kind: "described", fill } as const;
    library.toggleStar(entry);
    expect(JSON.parse(h.items.get("korvex.tamberlo.myfills")!)).toEqual([
      { id: fill.id, spec: fill.spec },
    ]);
    // Gone from this session (as after a restart), only My Fills holds it.
    store.library.session.value = [];
    await until(() => store.phrase.value?.fill.id === fill.id);
    library.toggleStar(entry);
    expect(h.items.get("korvex.tamberlo.myfills")).toBe("[]");
    expect(store.phrase.value).toBeNull();
    expect(store.selectedStyle.value.id).toBe("linear");
    expect(library.isStarred(entry)).toBe(false);
  });

  test("built-in stars are stored in starring order and toggled off again", () => {
    const { store, library } = h.controller;
    const fill = (id: string) => ({ kind: "builtIn", fill: { id } }) as never;
    library.toggleStar(fill("roll"));
    library.toggleStar(fill("linear"));
    expect(h.items.get("korvex.tamberlo.favstyles")).toBe('["roll","linear"]');
    library.toggleStar(fill("roll"));
    expect(store.library.starred.value).toEqual(["linear"]);
  });

  test("Dice Roll deals a new roll on every visit", () => {
    const { store, library } = h.controller;
    library.showPage(7);
    const first = store.library.dice.value;
    library.showPage(7);
    expect(store.library.dice.value).not.toBe(first);
    expect(store.library.page.value).toBe(7);
  });
});
