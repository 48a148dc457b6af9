/**
 * The shell's end of the hint bar: the theme menu, the product tour key and the version badge.
 */
import { chooseTheme } from "./themes.ts";
import { ThemeMenu } from "./ThemeMenu.tsx";
import { VersionBadge } from "./VersionBadge.tsx";
import { themeKey, tourOpen } from "../store/shellState.ts";
import "./HintItems.css";

/** The product key of the maker's version list. */
export const PRODUCT_KEY = "tamberlo";

export function HintItems() {
  return (
    <div class="shell-hint-items">
      <ThemeMenu
        current={themeKey.value}
        onChoose={(key) => {
          themeKey.value = key;
          chooseTheme(key);
        }}
      />
      <button
        type="button"
        class="shell-hint-key"
        title="Product tour"
        aria-label="Product tour"
        onClick={() => {
          tourOpen.value = true;
        }}
      >
        ?
      </button>
      <VersionBadge product={PRODUCT_KEY} />
    </div>
  );
}
