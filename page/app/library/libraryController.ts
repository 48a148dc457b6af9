/**
 * The fill browser's actions and reactions: pages (Dice Roll deals on every click), stars and
 * their storage, the describe form, and the separate render of the selected described fill on
 * the current bar, whose picture is remembered per fill for its pad.
 */
import { batch, effect } from "@preact/signals";
import { buildFill } from "../../engine/render/buildFills.ts";
import type { DescribedFill, FillPageId } from "../../engine/render/fillTypes.ts";
import { toggleStar } from "../../engine/library/storedLists.ts";
import {
  DEFAULT_DESCRIBE_OPTIONS,
  DescribeFlow,
  type DescribeFlowOptions,
} from "../describe/describeFlow.ts";
import type { ScreenStore } from "../store/screenStore.ts";
import { dealDiceRoll } from "./diceRoll.ts";
import { findDescribed, DICE_ROLL_PAGE } from "../store/libraryState.ts";
import { saveMyFills, saveStarred } from "./libraryStorage.ts";
import type { PadEntry } from "./padGroups.ts";

/**
 * Runs `run` once the page has had a chance to paint (after the next animation frame), or after
 * 100 ms where frames do not come; answers a function that cancels it.
 */
function afterPaint(run: () => void): () => void {
  let done = false;
  let inner: ReturnType<typeof setTimeout> | undefined;
  const once = () => {
    if (done) return;
    done = true;
    run();
  };
  const fallback = setTimeout(once, 100);
  const frame =
    typeof requestAnimationFrame === "function"
      ? requestAnimationFrame(() => {
          inner = setTimeout(once, 0);
        })
      : undefined;
  return () => {
    done = true;
    clearTimeout(fallback);
    clearTimeout(inner);
    if (frame !== undefined) cancelAnimationFrame(frame);
  };
}

export class LibraryController {
  readonly describe: DescribeFlow;

  constructor(
    private readonly store: ScreenStore,
    describeOptions: Partial<Omit<DescribeFlowOptions, "addFill" | "idTaken">> = {},
  ) {
    const { library } = store;
    this.describe = new DescribeFlow({
      ...DEFAULT_DESCRIBE_OPTIONS,
      ...describeOptions,
      idTaken: (id) => findDescribed(library.session.peek(), library.saved.peek(), id) !== null,
      addFill: (fill) => this.addDescribed(fill),
      replaceFill: (builtHereId, fill) => this.replaceDescribed(builtHereId, fill),
    });
  }

  /** Installs the described render; answers its cleanups. */
  start(): (() => void)[] {
    return [effect(() => this.renderSelectedDescribed()), () => this.describe.dispose()];
  }

  /** A click on a page row: it becomes the current page; Dice Roll deals a new roll first. */
  showPage(page: FillPageId): void {
    const { library } = this.store;
    batch(() => {
      if (page === DICE_ROLL_PAGE) library.dice.value = dealDiceRoll();
      library.page.value = page;
    });
  }

  /** Whether the pad's star is on: a starred built-in fill, or a saved described fill. */
  isStarred(entry: PadEntry): boolean {
    const { library } = this.store;
    return entry.kind === "builtIn"
      ? library.starred.peek().includes(entry.fill.id)
      : library.saved.peek().some((fill) => fill.id === entry.fill.id);
  }

  /**
   * The star of a pad: a built-in fill's id joins the end of the favourites or leaves them; a
   * described fill joins the end of My Fills or leaves it (it stays in this session's list).
   * The list is stored after every toggle.
   */
  toggleStar(entry: PadEntry): void {
    const { library } = this.store;
    if (entry.kind === "builtIn") {
      const ids = toggleStar(library.starred.peek(), entry.fill.id);
      library.starred.value = ids;
      saveStarred(ids);
      return;
    }
    const fills = toggleStar<DescribedFill>(
      library.saved.peek(),
      entry.fill,
      (a, b) => a.id === b.id,
    );
    library.saved.value = fills;
    saveMyFills(fills);
  }

  /** A described fill from the form: appended to this session's list and selected. */
  private addDescribed(fill: DescribedFill): void {
    const { library, selectedId } = this.store;
    batch(() => {
      library.session.value = [...library.session.peek(), fill];
      selectedId.value = fill.id;
    });
  }

  /**
   * A fill built here while the service was slow gives way to the service's late one, in its
   * place in the list, only while it is still the selected fill and not saved.
   */
  private replaceDescribed(builtHereId: string, fill: DescribedFill): boolean {
    const { library, selectedId } = this.store;
    if (selectedId.peek() !== builtHereId) return false;
    if (library.saved.peek().some((saved) => saved.id === builtHereId)) return false;
    batch(() => {
      library.session.value = library.session
        .peek()
        .map((entry) => (entry.id === builtHereId ? fill : entry));
      selectedId.value = fill.id;
    });
    return true;
  }

  /**
   * Whenever the bar, its analysis or the selected described fill changes, that fill is rendered
   * on the bar by itself, after the page has painted (so the progress shows where it is). Its
   * picture is kept for its pad; a failure shows its message. A newer change cancels the render.
   */
  private renderSelectedDescribed(): (() => void) | void {
    const { store } = this;
    const { library } = store;
    const bar = store.barAudio.value;
    const analysis = store.analysis.value;
    const fill = store.selectedDescribed.value;
    library.describedRender.value = null;
    if (!fill || !bar || !analysis) {
      this.describe.renderAbandoned();
      return;
    }
    return afterPaint(() => {
      try {
        const built = buildFill(bar, analysis, fill.style);
        batch(() => {
          library.describedRender.value = built;
          library.describedWaves.value = new Map(library.describedWaves.peek()).set(
            fill.id,
            built.fillWave,
          );
        });
        this.describe.renderFinished();
      } catch (error) {
        console.error("rendering a described fill failed:", error);
        this.describe.renderFailed();
      }
    });
  }
}
