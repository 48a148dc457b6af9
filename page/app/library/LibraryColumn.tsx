/**
 * The Library column (138 px): the five family pages, a thin divider, then Dice Roll and My
 * Fills. Each row has a lamp lit on the current page, the label, and at the right a dot in the
 * selected fill's colour when that fill lives on the page, else the page's count.
 */
import { fillPages } from "../../engine/library/fillFamilies.ts";
import type { FillPage } from "../../engine/render/fillTypes.ts";
import { useController } from "../screen/pageContext.ts";
import { pageCount, selectedLivesOn } from "./padGroups.ts";
import "./LibraryColumn.css";

export function LibraryColumn() {
  const controller = useController();
  const { store, library } = controller;
  const current = store.library.page.value;
  const lists = { saved: store.library.saved.value, starred: store.library.starred.value };
  const selectedId = store.selectedId.value;
  const style = store.selectedStyle.value;
  const row = (page: FillPage) => {
    const home = selectedLivesOn(page.id, selectedId, lists);
    return (
      <button
        key={page.id}
        type="button"
        class="fp-page"
        data-on={page.id === current}
        aria-current={page.id === current ? "page" : undefined}
        title={page.hint}
        onClick={() => library.showPage(page.id)}
      >
        <span class="fp-led" data-on={page.id === current} />
        <span class="fp-page__label">{page.label}</span>
        {home ? (
          <span
            class="fp-page__dot"
            style={{ "--dot": style.color }}
            title={`${style.label} is on this page`}
          />
        ) : (
          <span class="fp-page__count">{pageCount(page.id, lists)}</span>
        )}
      </button>
    );
  };
  return (
    <nav class="library-column" aria-label="Fill pages">
      <span class="fp-label">Library</span>
      {fillPages.filter((page) => page.id <= 5).map(row)}
      <div class="library-column__rule" />
      {fillPages.filter((page) => page.id > 5).map(row)}
    </nav>
  );
}
