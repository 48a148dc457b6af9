import { expect, test, vi } from "vitest";
import { buildLoopMenu } from "./loopMenu.ts";

const starters = [
  { name: "Brushes — Ada", bpm: 97 },
  { name: "Breakbeat — Cole", bpm: 133.5 },
];

test("one entry per starter in working order, then the library", () => {
  const menu = buildLoopMenu(starters, {
    loadStarter: () => undefined,
    previous: () => undefined,
    next: () => undefined,
    openKorvex: () => undefined,
  });
  expect(menu.options.map((option) => [option.value, option.label])).toEqual([
    ["starter-0", "Brushes — Ada · 97"],
    ["starter-1", "Breakbeat — Cole · 133.5"],
    ["korvex", "Browse the Korvex library…"],
  ]);
});

test("each choice reaches its action; opening a file is left to the screen", () => {
  const actions = {
    loadStarter: vi.fn(),
    previous: vi.fn(),
    next: vi.fn(),
    openKorvex: vi.fn(),
  };
  const menu = buildLoopMenu(starters, actions);
  menu.onPick(menu.options[1].choice);
  menu.onPick({ kind: "korvex" });
  menu.onPick({ kind: "openFile" });
  menu.onPrev();
  menu.onNext();
  expect(actions.loadStarter).toHaveBeenCalledWith(1);
  expect(actions.openKorvex).toHaveBeenCalledTimes(1);
  expect(actions.previous).toHaveBeenCalledTimes(1);
  expect(actions.next).toHaveBeenCalledTimes(1);
});
