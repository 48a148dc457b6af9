/**
 * The actions table: every user action the page offers by more than one way in (a key on
 * screen, a keyboard key, a test), one entry each. An entry names the action, gives the label
 * its control shows or is called by, its keyboard keys, what it does and when it can.
 * Components run actions through `useActions()`; the keyboard runs them through
 * `bindActionKeys`; both call the same `perform`.
 *
 * `perform` and `enabled` read and write the page store and call the screen controller; only
 * the two native requests here (capture, an address in the system browser) go to the bridge
 * client, never a component.
 */
import { openExternal, sendToNative } from "../bridge/bridge.ts";
import { packExportFor } from "../export/packExport.ts";
import type { PadEntry } from "../library/padGroups.ts";
import type { ScreenController } from "../screen/screenController.ts";
import { STORAGE_KEYS, writeStored } from "../shell/storage.ts";
import { chooseTheme, type ThemeKey } from "../shell/themes.ts";
import type { PageStore } from "../store/pageStore.ts";

/** What an action works on: the page store and the screen's controller. */
export interface ActionContext {
  readonly store: PageStore;
  readonly controller: ScreenController;
}

/** What each action is given besides the context; `undefined` for none. */
export interface ActionArgs {
  togglePlay: undefined;
  halfTempo: undefined;
  doubleTempo: undefined;
  previousBar: undefined;
  nextBar: undefined;
  save: undefined;
  exportPack: undefined;
  exportPackToFolder: undefined;
  toggleStar: PadEntry;
  toggleCapture: undefined;
  openTour: undefined;
  closeTour: undefined;
  chooseTheme: ThemeKey;
  openAddress: string;
}

export type ActionName = keyof ActionArgs;

/** The actions that take nothing besides the context: the only ones keys may run. */
export type PlainActionName = {
  [N in ActionName]: ActionArgs[N] extends undefined ? N : never;
}[ActionName];

/** One keyboard key of an action. */
export interface KeyBinding {
  /** The key as the page names it to the user ("Space"). */
  readonly key: string;
  readonly test: (event: KeyboardEvent) => boolean;
  /** Also while the focus is in an input, text area, select or editable element. */
  readonly inFields?: boolean;
  /** The press is stopped whenever it matches, whether or not the action can run. */
  readonly consume?: boolean;
  /** Auto-repeated presses run the action too. */
  readonly repeats?: boolean;
  /**
   * The press goes to the innermost thing that uses it first: the binding hears it only after
   * the focused control and its ancestors have, and only when none of them took it (prevented
   * its default). For keys such as Escape that a field uses for itself.
   */
  readonly yields?: boolean;
}

export interface Action<N extends ActionName = ActionName> {
  readonly name: N;
  /** The control's text or accessible name. */
  readonly label: string;
  readonly keys?: readonly KeyBinding[];
  readonly perform: (context: ActionContext, arg: ActionArgs[N]) => void;
  /** When the action can run (its control is enabled); always when left out. */
  readonly enabled?: (context: ActionContext, arg: ActionArgs[N]) => boolean;
}

/** Space by code or key, without Cmd, Ctrl or Alt (Shift does not matter). */
export function isSpacePress(event: KeyboardEvent): boolean {
  if (event.metaKey || event.ctrlKey || event.altKey) return false;
  return event.code === "Space" || event.key === " ";
}

function barCount(store: PageStore): number {
  return Math.max(1, store.screen.bars.value);
}

export const ACTIONS: { readonly [N in ActionName]: Action<N> } = {
  togglePlay: {
    name: "togglePlay",
    label: "Play / Stop",
    // Space keeps its own meaning in fields, and elsewhere never reaches a focused key.
    keys: [{ key: "Space", test: isSpacePress, consume: true }],
    perform: ({ controller }) => controller.togglePlay(),
    enabled: ({ store, controller }) =>
      store.screen.phrase.value !== null ||
      controller.transport.running.value ||
      controller.transport.armed.value,
  },
  halfTempo: {
    name: "halfTempo",
    label: "½×",
    perform: ({ controller }) => controller.scalePlayAt(0.5),
  },
  doubleTempo: {
    name: "doubleTempo",
    label: "2×",
    perform: ({ controller }) => controller.scalePlayAt(2),
  },
  previousBar: {
    name: "previousBar",
    label: "Previous bar",
    perform: ({ store, controller }) => controller.setBar(store.screen.chosenBar.peek() - 1),
    enabled: ({ store }) => store.screen.chosenBar.value > 0,
  },
  nextBar: {
    name: "nextBar",
    label: "Next bar",
    perform: ({ store, controller }) => controller.setBar(store.screen.chosenBar.peek() + 1),
    enabled: ({ store }) => store.screen.chosenBar.value < barCount(store) - 1,
  },
  save: {
    name: "save",
    label: "Save",
    perform: ({ controller }) => controller.exports.save(),
    enabled: ({ store }) => store.screen.phrase.value !== null,
  },
  exportPack: {
    name: "exportPack",
    label: "Export pack",
    keys: [
      {
        key: "Shift+E",
        test: (event) =>
          event.shiftKey &&
          !event.ctrlKey &&
          !event.metaKey &&
          !event.altKey &&
          event.key.toUpperCase() === "E",
      },
    ],
    // Every fill of the loop and bar into one folder in Downloads (a ZIP in a plain browser).
    perform: ({ controller }) => void packExportFor(controller).start(false),
    enabled: ({ controller }) => packExportFor(controller).canStart(),
  },
  exportPackToFolder: {
    name: "exportPackToFolder",
    label: "Export pack to a folder…",
    perform: ({ controller }) => void packExportFor(controller).start(true),
    enabled: ({ controller }) =>
      packExportFor(controller).canPick() && packExportFor(controller).canStart(),
  },
  toggleStar: {
    name: "toggleStar",
    label: "Save to My Fills",
    perform: ({ controller }, entry) => controller.library.toggleStar(entry),
  },
  toggleCapture: {
    name: "toggleCapture",
    label: "Capture",
    // A take starts and stops only on the native side's word; the key's look follows it.
    perform: ({ store }) =>
      sendToNative({ type: store.native.capturing.peek() ? "stopCapture" : "startCapture" }),
  },
  openTour: {
    name: "openTour",
    label: "Product tour",
    perform: ({ store }) => {
      store.shell.tourOpen.value = true;
    },
  },
  closeTour: {
    name: "closeTour",
    label: "Skip",
    keys: [
      { key: "Escape", test: (event) => event.key === "Escape", inFields: true, yields: true },
    ],
    // Hides the tour and remembers that it was seen.
    perform: ({ store }) => {
      writeStored(STORAGE_KEYS.tour, "1");
      store.shell.tourOpen.value = false;
    },
    enabled: ({ store }) => store.shell.tourOpen.value,
  },
  chooseTheme: {
    name: "chooseTheme",
    label: "Theme",
    perform: ({ store }, key) => {
      store.shell.themeKey.value = key;
      chooseTheme(key);
    },
  },
  openAddress: {
    name: "openAddress",
    label: "Open in your browser",
    perform: (_, url) => openExternal(url),
  },
};

/** The name of an action's first key as the page shows it ("Space"), or null without keys. */
export function keyName(name: ActionName): string | null {
  return ACTIONS[name].keys?.[0]?.key ?? null;
}

/** The arguments `perform` and `enabled` take after the name: none for an action without. */
export type ArgsOf<N extends ActionName> = ActionArgs[N] extends undefined ? [] : [ActionArgs[N]];

/** The actions bound to one page's store and controller. */
export interface ActionRunner {
  perform<N extends ActionName>(name: N, ...args: ArgsOf<N>): void;
  /** Reads signals: a component that asks re-renders when the answer may change. */
  enabled<N extends ActionName>(name: N, ...args: ArgsOf<N>): boolean;
  label(name: ActionName): string;
}

export function createActionRunner(context: ActionContext): ActionRunner {
  const argOf = <N extends ActionName>(args: ArgsOf<N>) => args[0] as ActionArgs[N];
  return {
    perform(name, ...args) {
      const action = ACTIONS[name] as Action<typeof name>;
      action.perform(context, argOf(args));
    },
    enabled(name, ...args) {
      const action = ACTIONS[name] as Action<typeof name>;
      return action.enabled?.(context, argOf(args)) ?? true;
    },
    label: (name) => ACTIONS[name].label,
  };
}
