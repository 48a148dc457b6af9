/**
 * The page as components reach it: the page store, the screen's controller and the actions
 * bound to both, handed down once through a Preact context from the shell (never as props).
 */
import { createContext } from "preact";
import { useContext } from "preact/hooks";
import type { ActionRunner } from "../actions/actions.ts";
import type { PageStore } from "../store/pageStore.ts";
import type { ScreenController } from "./screenController.ts";

export interface PageContextValue {
  readonly store: PageStore;
  readonly controller: ScreenController;
  readonly actions: ActionRunner;
}

export const PageContext = createContext<PageContextValue | null>(null);

function usePage(): PageContextValue {
  const page = useContext(PageContext);
  if (!page) throw new Error("a page component was rendered outside the page context");
  return page;
}

/** The screen's controller. */
export function useController(): ScreenController {
  return usePage().controller;
}

export function usePageStore(): PageStore {
  return usePage().store;
}

export function useActions(): ActionRunner {
  return usePage().actions;
}
