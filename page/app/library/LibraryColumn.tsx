/**
 * The Library column (138 px): the browser's pages. This stand-in switches between the five
 * built-in pages; Dice Roll and My Fills arrive with the fill browser.
 */
import { fillPages } from "../../engine/library/fillFamilies.ts";
import type { ScreenController } from "../screen/screenController.ts";
import "./LibraryColumn.css";

export function LibraryColumn({ controller }: { controller: ScreenController }) {
  const current = controller.store.fillPage.value;
  const builtIn = fillPages.filter((page) => page.id <= 5);
  const extra = fillPages.filter((page) => page.id > 5);
  const row = (page: (typeof fillPages)[number], enabled: boolean) => (
    <button
      key={page.id}
      type="button"
      class="fp-page"
      data-on={page.id === current}
      disabled={!enabled}
      title={page.hint}
      onClick={() => {
        controller.store.fillPage.value = page.id;
      }}
    >
      <span class="fp-led" data-on={page.id === current} />
      {page.label}
    </button>
  );
  return (
    <nav class="library-column" aria-label="Fill pages" data-tour="fills">
      <span class="fp-label">Library</span>
      {builtIn.map((page) => row(page, true))}
      <div class="library-column__rule" />
      {extra.map((page) => row(page, false))}
    </nav>
  );
}
