/**
 * The page's keys in node: which press runs which action, what counts as a field, and how a
 * bound press is consumed, through the real actions table and a recording runner.
 */
import { describe, expect, test } from "vitest";
import type { ActionName, ActionRunner } from "./actions.ts";
import { bindingFor, handleKey, isEditableTarget } from "./keyBindings.ts";

/** A stand-in element: the tag name and content-editable flag are all the rules read. */
function element(tagName: string, isContentEditable = false): EventTarget {
  return Object.assign(new EventTarget(), { tagName, isContentEditable });
}

interface Press {
  key: string;
  code?: string;
  target?: EventTarget | null;
  repeat?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
}

/** A keydown as the page sees it, recording whether it was stopped. */
function press(init: Press) {
  const stopped = { prevented: false, stoppedImmediately: false };
  const event = {
    code: "",
    target: null,
    repeat: false,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...init,
    preventDefault: () => void (stopped.prevented = true),
    stopImmediatePropagation: () => void (stopped.stoppedImmediately = true),
  } as unknown as KeyboardEvent;
  return { event, stopped };
}

/** A runner over fixed enabled-when answers that records what it performed. */
function runner(enabled: Partial<Record<ActionName, boolean>> = {}) {
  const performed: ActionName[] = [];
  const run = {
    perform: (name: ActionName) => void performed.push(name),
    enabled: (name: ActionName) => enabled[name] ?? true,
    label: () => "",
  } as ActionRunner;
  return { run, performed };
}

describe("what counts as a field", () => {
  test.each<[string, EventTarget | null, boolean]>([
    ["an input", element("INPUT"), true],
    ["a text area", element("TEXTAREA"), true],
    ["a select", element("SELECT"), true],
    ["a lower-case tag name (another document)", element("input"), true],
    ["a content-editable element", element("DIV", true), true],
    ["a button", element("BUTTON"), false],
    ["a plain element", element("DIV"), false],
    ["no target", null, false],
    ["a target that is not an element (the window)", new EventTarget(), false],
  ])("%s: %s", (_, target, expected) => {
    expect(isEditableTarget(target)).toBe(expected);
  });
});

describe("which press runs which action", () => {
  test.each<[string, Press, ActionName | null]>([
    ["Space by code", { key: " ", code: "Space" }, "togglePlay"],
    ["Space by key only", { key: " " }, "togglePlay"],
    ["Shift+Space", { key: " ", code: "Space", shiftKey: true }, "togglePlay"],
    ["Ctrl+Space", { key: " ", code: "Space", ctrlKey: true }, null],
    ["Cmd+Space", { key: " ", code: "Space", metaKey: true }, null],
    ["Alt+Space", { key: " ", code: "Space", altKey: true }, null],
    ["Space in a field", { key: " ", code: "Space", target: element("INPUT") }, null],
    ["Space on a button", { key: " ", code: "Space", target: element("BUTTON") }, "togglePlay"],
    ["Escape", { key: "Escape", code: "Escape" }, "closeTour"],
    ["Escape in a field", { key: "Escape", target: element("TEXTAREA") }, "closeTour"],
    ["Enter", { key: "Enter", code: "Enter" }, null],
    ["Shift+E", { key: "E", code: "KeyE", shiftKey: true }, "exportPack"],
    ["Shift+E with Caps Lock", { key: "e", code: "KeyE", shiftKey: true }, "exportPack"],
    ["E alone", { key: "e", code: "KeyE" }, null],
    ["Ctrl+Shift+E", { key: "E", code: "KeyE", shiftKey: true, ctrlKey: true }, null],
    ["Shift+E in a field", { key: "E", shiftKey: true, target: element("INPUT") }, null],
  ])("%s", (_, init, expected) => {
    expect(bindingFor(press(init).event)?.name ?? null).toBe(expected);
  });
});

describe("how a bound press is handled", () => {
  test("Space plays and is stopped before any other handler of the page", () => {
    const { run, performed } = runner();
    const { event, stopped } = press({ key: " ", code: "Space" });
    handleKey(event, run);
    expect(performed).toEqual(["togglePlay"]);
    expect(stopped).toEqual({ prevented: true, stoppedImmediately: true });
  });

  test("an auto-repeated Space is stopped but plays nothing", () => {
    const { run, performed } = runner();
    const { event, stopped } = press({ key: " ", code: "Space", repeat: true });
    handleKey(event, run);
    expect(performed).toEqual([]);
    expect(stopped.prevented).toBe(true);
  });

  test("Space with nothing to play is still stopped (it never clicks a focused key)", () => {
    const { run, performed } = runner({ togglePlay: false });
    const { event, stopped } = press({ key: " ", code: "Space" });
    handleKey(event, run);
    expect(performed).toEqual([]);
    expect(stopped).toEqual({ prevented: true, stoppedImmediately: true });
  });

  test.each<[string, boolean, ActionName[]]>([
    ["closes an open tour", true, ["closeTour"]],
    ["does nothing without one", false, []],
  ])("Escape %s and is left to the page", (_, tourOpen, expected) => {
    const { run, performed } = runner({ closeTour: tourOpen });
    const { event, stopped } = press({ key: "Escape" });
    handleKey(event, run);
    expect(performed).toEqual(expected);
    expect(stopped).toEqual({ prevented: false, stoppedImmediately: false });
  });

  test.each<[string, "capture" | "bubble", boolean, ActionName[]]>([
    ["on the way down: not yet, the field comes first", "capture", false, []],
    ["on the way up, not taken by the field: closes the tour", "bubble", false, ["closeTour"]],
    ["on the way up, taken by the field (tempo cancelled): left to it", "bubble", true, []],
  ])("Escape %s", (_, phase, taken, expected) => {
    const { run, performed } = runner({ closeTour: true });
    const { event } = press({ key: "Escape", target: element("INPUT") });
    Object.assign(event, { defaultPrevented: taken });
    handleKey(event, run, phase);
    expect(performed).toEqual(expected);
  });

  test("Space is heard on the way down only", () => {
    expect(bindingFor(press({ key: " ", code: "Space" }).event, "capture")?.name).toBe(
      "togglePlay",
    );
    expect(bindingFor(press({ key: " ", code: "Space" }).event, "bubble")).toBeNull();
  });

  test("a press in a field that no binding takes there is left alone", () => {
    const { run, performed } = runner();
    const { event, stopped } = press({ key: " ", code: "Space", target: element("INPUT") });
    handleKey(event, run);
    expect(performed).toEqual([]);
    expect(stopped.prevented).toBe(false);
  });
});
