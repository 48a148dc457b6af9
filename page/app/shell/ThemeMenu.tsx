/**
 * The theme menu of the hint bar: a gear key that opens a small popup above it, one row per
 * offered theme (swatch, label, "✓" on the current one). Choosing a row applies the theme and
 * closes the popup; a click anywhere outside closes it too.
 */
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { THEME_OPTIONS, type ThemeKey } from "./themes.ts";
import "./ThemeMenu.css";

export interface ThemeMenuProps {
  readonly current: ThemeKey;
  readonly onChoose: (key: ThemeKey) => void;
}

export function ThemeMenu({ current, onChoose }: ThemeMenuProps) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  // Listening from the render that opens the popup, not after the next paint: on a busy page a
  // click outside soon after opening would otherwise leave it open.
  useLayoutEffect(() => {
    if (!open) return;
    const closeOutside = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    window.addEventListener("pointerdown", closeOutside, true);
    return () => window.removeEventListener("pointerdown", closeOutside, true);
  }, [open]);

  return (
    <div class="shell-theme" ref={root}>
      <button
        type="button"
        class="shell-hint-key"
        title="Theme"
        aria-label="Theme settings"
        aria-haspopup="menu"
        aria-expanded={open}
        data-on={open}
        onClick={() => setOpen(!open)}
      >
        <GearIcon />
      </button>
      {open && (
        <div class="shell-theme__popup fp-module" role="menu" aria-label="Theme">
          <div class="shell-theme__heading fp-label">Theme</div>
          {THEME_OPTIONS.map((option) => {
            // "hybrid" shows the "dark" palette, so the menu ticks "Original" for it.
            const chosen =
              option.key === current || (current === "hybrid" && option.key === "dark");
            return (
              <button
                type="button"
                key={option.key}
                role="menuitemradio"
                aria-checked={chosen}
                class="shell-theme__row"
                onClick={() => {
                  onChoose(option.key);
                  setOpen(false);
                }}
              >
                <span
                  class="shell-theme__swatch"
                  style={{ background: option.swatchBackground }}
                  aria-hidden="true"
                >
                  <span style={{ background: option.swatchAccent }} />
                </span>
                <span class="shell-theme__label">{option.label}</span>
                <span class="shell-theme__tick" aria-hidden="true">
                  {chosen ? "✓" : ""}
                </span>
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}

function GearIcon() {
  return (
    <svg width="12" height="12" viewBox="0 0 16 16" aria-hidden="true">
      <path
        fill="currentColor"
        d="M6.7 0h2.6l.4 2.1 1.3.6 1.8-1.2 1.8 1.8-1.2 1.8.6 1.3 2 .3v2.6l-2 .4-.6 1.3 1.2 1.8-1.8 1.8-1.8-1.2-1.3.6-.4 2H6.7l-.4-2-1.3-.6-1.8 1.2-1.8-1.8 1.2-1.8-.6-1.3-2-.4V6.7l2-.3.6-1.3L1.4 3.3l1.8-1.8L5 2.7l1.3-.6zM8 5.2a2.8 2.8 0 1 0 0 5.6 2.8 2.8 0 0 0 0-5.6z"
      />
    </svg>
  );
}
