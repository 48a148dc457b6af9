/**
 * The loop chooser's entries that the shell owns: one per starter in working order ("name ·
 * tempo"), then "Browse the Korvex library…". The screen adds its disabled heading and
 * "Open an audio file…".
 */
import type { LoopMenu, LoopMenuChoice, LoopMenuOption } from "./chrome.ts";

export const KORVEX_MENU_LABEL = "Browse the Korvex library…";

export function loopMenuOptions(
  starters: readonly { readonly name: string; readonly bpm: number }[],
): LoopMenuOption[] {
  return [
    ...starters.map((starter, position): LoopMenuOption => ({
      value: `starter-${position}`,
      label: `${starter.name} · ${starter.bpm}`,
      choice: { kind: "starter", position },
    })),
    { value: "korvex", label: KORVEX_MENU_LABEL, choice: { kind: "korvex" } },
  ];
}

export interface LoopMenuActions {
  readonly loadStarter: (position: number) => void;
  readonly previous: () => void;
  readonly next: () => void;
  readonly openKorvex: () => void;
}

/** The menu record handed to the screen; "openFile" is the screen's own and ignored here. */
export function buildLoopMenu(
  starters: readonly { readonly name: string; readonly bpm: number }[],
  actions: LoopMenuActions,
): LoopMenu {
  return {
    options: loopMenuOptions(starters),
    onPick: (choice: LoopMenuChoice) => {
      if (choice.kind === "starter") actions.loadStarter(choice.position);
      else if (choice.kind === "korvex") actions.openKorvex();
    },
    onPrev: actions.previous,
    onNext: actions.next,
  };
}
