/**
 * The colour themes. A theme is the `data-theme` attribute of the document element; the
 * palettes themselves are in theme/themes.css. "hybrid" is a stored key of an older menu that
 * still applies (with the "dark" palette) but is no longer offered.
 */
import { STORAGE_KEYS, readStored, writeStored } from "./storage.ts";

export type ThemeKey = "dark" | "aurora" | "cool-light" | "crimson" | "hybrid";

export interface ThemeOption {
  readonly key: ThemeKey;
  readonly label: string;
  /** Menu swatch: background with an accent dot. */
  readonly swatchBackground: string;
  readonly swatchAccent: string;
}

/** The themes the menu offers, in menu order. */
export const THEME_OPTIONS: readonly ThemeOption[] = [
  { key: "dark", label: "Original", swatchBackground: "#0D0A07", swatchAccent: "#E0A43B" },
  { key: "aurora", label: "Aurora", swatchBackground: "#0A0E1A", swatchAccent: "#8B93F8" },
  { key: "cool-light", label: "Cool Light", swatchBackground: "#ECEEF1", swatchAccent: "#A87916" },
  { key: "crimson", label: "Crimson", swatchBackground: "#0E0809", swatchAccent: "#E23E3E" },
];

export const DEFAULT_THEME: ThemeKey = "dark";

const themeKeys: readonly string[] = [...THEME_OPTIONS.map((option) => option.key), "hybrid"];

export function isThemeKey(value: unknown): value is ThemeKey {
  return typeof value === "string" && themeKeys.includes(value);
}

/** The stored theme, or "dark" when none or an unknown one is stored. */
export function storedTheme(): ThemeKey {
  const stored = readStored(STORAGE_KEYS.theme);
  return isThemeKey(stored) ? stored : DEFAULT_THEME;
}

/** Sets the document's theme attribute. */
export function showTheme(key: ThemeKey, root: HTMLElement = document.documentElement): void {
  root.setAttribute("data-theme", key);
}

/** Shows the theme and keeps it for later starts. */
export function chooseTheme(key: ThemeKey, root?: HTMLElement): void {
  showTheme(key, root);
  writeStored(STORAGE_KEYS.theme, key);
}
