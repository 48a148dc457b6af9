/**
 * The pad area: the describe form above a scrolling list of pad groups for the current page
 * (see `padGroups`), each a heading and hint over a grid of six pads a row; on an empty My
 * Fills, a note on how to fill it instead.
 */
import type { BuiltFill } from "../../engine/render/fillTypes.ts";
import { DescribeForm } from "../describe/DescribeForm.tsx";
import { useController } from "../screen/pageContext.ts";
import { MY_FILLS_PAGE } from "../store/libraryState.ts";
import { Pad } from "./Pad.tsx";
import { padGroups, type PadEntry } from "./padGroups.ts";
import "./FillGrid.css";

export const EMPTY_TITLE = "Nothing saved yet";
export const EMPTY_TEXT =
  "Star any pad on any page to keep it here. Described fills you star are saved for future sessions too.";

function EmptyMyFills() {
  return (
    <div class="fill-grid__empty">
      <svg class="fill-grid__empty-star" viewBox="0 0 24 24" aria-hidden="true">
        <path d="M12 2.8l2.7 5.6 6.1.8-4.5 4.2 1.1 6.1L12 16.6l-5.4 2.9 1.1-6.1-4.5-4.2 6.1-.8z" />
      </svg>
      <strong>{EMPTY_TITLE}</strong>
      <span>{EMPTY_TEXT}</span>
    </div>
  );
}

export function FillGrid() {
  const controller = useController();
  const { store, transport } = controller;
  const library = store.library;
  const page = library.page.value;
  const lists = {
    session: library.session.value,
    saved: library.saved.value,
    starred: library.starred.value,
    dice: library.dice.value,
  };
  const built = new Map<string, BuiltFill>(store.built.value.map((fill) => [fill.id, fill]));
  const waves = library.describedWaves.value;
  const format = store.exportSettings.value.format;
  const selected = store.selectedId.value;
  const alone = transport.aloneId.value;
  const savedIds = new Set(lists.saved.map((fill) => fill.id));
  const groups = padGroups(page, lists);
  const starred = (entry: PadEntry) =>
    entry.kind === "builtIn" ? lists.starred.includes(entry.fill.id) : savedIds.has(entry.fill.id);
  return (
    <div class="fill-grid">
      <DescribeForm />
      <div class="fill-grid__scroll" data-tour="fills">
        {page === MY_FILLS_PAGE && groups.length === 0 ? <EmptyMyFills /> : null}
        {groups.map((group) => (
          <section key={group.key} class="fill-grid__group" aria-label={group.heading}>
            <header class="fill-grid__heading">
              <span class="fill-grid__title">{group.heading}</span>
              <span class="fill-grid__hint">{group.hint}</span>
            </header>
            <div class="fill-grid__pads">
              {group.pads.map((entry) => {
                const id = entry.fill.id;
                return (
                  <Pad
                    key={`${entry.kind}:${id}`}
                    entry={entry}
                    built={entry.kind === "builtIn" ? (built.get(id) ?? null) : null}
                    describedWave={entry.kind === "described" ? (waves.get(id) ?? null) : null}
                    format={format}
                    selected={id === selected}
                    audition={id === alone}
                    starred={starred(entry)}
                  />
                );
              })}
            </div>
          </section>
        ))}
      </div>
    </div>
  );
}
