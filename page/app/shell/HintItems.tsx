/**
 * The shell's end of the hint bar: the theme menu, the product tour key and the version badge.
 */
import { ThemeMenu } from "./ThemeMenu.tsx";
import { VersionBadge } from "./VersionBadge.tsx";
import { useActions, usePageStore } from "../screen/pageContext.ts";
import "./HintItems.css";

/** The product key of the maker's version list. */
export const PRODUCT_KEY = "tamberlo";

export function HintItems() {
  const { shell } = usePageStore();
  const actions = useActions();
  return (
    <div class="shell-hint-items">
      <ThemeMenu
        current={shell.themeKey.value}
        onChoose={(key) => actions.perform("chooseTheme", key)}
      />
      <button
        type="button"
        class="shell-hint-key"
        title={actions.label("openTour")}
        aria-label={actions.label("openTour")}
        onClick={() => actions.perform("openTour")}
      >
        ?
      </button>
      <VersionBadge product={PRODUCT_KEY} />
    </div>
  );
}
