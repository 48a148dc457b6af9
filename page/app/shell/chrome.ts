/**
 * What the shell hands the main screen: the slots of the screen that the shell fills, and the
 * screen's inputs. The shell owns native state, loop sources, theme, tour and overlays; the
 * screen owns the loop it works on, tempo, bars, fills, transport and export.
 */
import type { ComponentChildren } from "preact";
import type { LoopSource } from "../../engine/intake/loopSource.ts";

/** One entry of the loop chooser: a starter (by working-order position) or an action. */
export type LoopMenuChoice =
  | { readonly kind: "starter"; readonly position: number }
  | { readonly kind: "korvex" }
  | { readonly kind: "openFile" };

export interface LoopMenuOption {
  /** Select value; unique within the menu. */
  readonly value: string;
  readonly label: string;
  readonly choice: LoopMenuChoice;
}

export interface LoopMenu {
  /** Starters in working order, then "Browse the Korvex library…"; "Open an audio file…" is the screen's. */
  readonly options: readonly LoopMenuOption[];
  readonly onPick: (choice: LoopMenuChoice) => void;
  readonly onPrev: () => void;
  readonly onNext: () => void;
}

/** The screen's slots that the shell fills. */
export interface Chrome {
  /** Top left, 212 px: logo, divider, "TAMBERLO", "Fill designer". */
  readonly brand: ComponentChildren;
  /** Beside the loop display: the Korvex and Capture keys. */
  readonly sourceActions: ComponentChildren;
  /** Right end of the hint bar: theme menu, tour button, version badge. */
  readonly hintRight: ComponentChildren;
  /** Origin of the latest loop source ("Starter 1 of 10", "From the Korvex", "DAW capture"). */
  readonly sourceLabel: string;
  /** Replaces the loop display's title and sub-line while capturing. */
  readonly loopOverride: { readonly title: string; readonly sub: string } | null;
  /** Above the transport module (the capture banner while capturing). */
  readonly banner: ComponentChildren;
  /** Covers the body with a 12 px inset when present (the library browser). */
  readonly overlay: ComponentChildren;
  /** The shell's status message when it is to be shown, else null. */
  readonly shellHint: string | null;
  /** The paused-track warning, else null. */
  readonly silentHint: string | null;
  readonly loopMenu: LoopMenu;
}

/** The current export as the screen builds it: file name and bytes, or null when none. */
export interface ExportFile {
  readonly name: string;
  readonly bytes: Uint8Array;
}

export interface MainScreenProps {
  /** Always true in this program: the screen runs inside the plugin's window. */
  readonly plugin: boolean;
  /** The host's tempo, 0 while it reports none. */
  readonly hostBpm: number;
  readonly hostPlaying: boolean;
  /** The latest loop handed over by the shell, or null before the first. */
  readonly source: LoopSource | null;
  readonly chrome: Chrome;
  /** Called whenever the current export changes. */
  readonly onExport: (file: ExportFile | null) => void;
}
