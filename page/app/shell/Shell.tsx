/**
 * The shell: renders the main screen with the slots it fills, the tour over it, and hands the
 * page (store, controller, actions) down through the page context.
 *
 * When mounted it starts the page (see `ShellController.start`) and binds the keys of the
 * actions table. It reads native state through per-field signals, so the state pushes every
 * 100 ms re-render the screen only when a value the screen is given changes.
 */
import { useEffect, useMemo } from "preact/hooks";
import { bindActionKeys } from "../actions/keyBindings.ts";
import { CaptureBanner } from "../capture/CaptureBanner.tsx";
import { KorvexOverlay } from "../korvex/KorvexOverlay.tsx";
import { MainScreen } from "../screen/MainScreen.tsx";
import { PageContext } from "../screen/pageContext.ts";
import { Tour } from "../tour/Tour.tsx";
import { Brand } from "./Brand.tsx";
import type { Chrome } from "./chrome.ts";
import type { Page } from "./createPage.ts";
import { HintItems } from "./HintItems.tsx";
import { SourceActions } from "./SourceActions.tsx";

export function Shell({ page }: { readonly page: Page }) {
  const { store, shell, actions } = page;

  useEffect(() => {
    const stopKeys = bindActionKeys(window, actions);
    const stop = shell.start();
    return () => {
      stop();
      stopKeys();
    };
  }, [shell, actions]);

  const context = useMemo(
    () => ({ store, controller: page.controller, actions }),
    [store, page.controller, actions],
  );

  const source = store.shell.loopSource.value;
  const view = store.shell.view.value;
  const label = shell.sourceLabel.value;
  const hint = shell.shellHint.value;
  const silent = shell.silentHint.value;
  const override = shell.loopOverride.value;

  // Elements that read their own signals are made once; the record changes only with its texts.
  const slots = useMemo(
    () => ({
      brand: <Brand onHome={shell.showFills} />,
      sourceActions: <SourceActions onKorvex={shell.toggleKorvex} />,
      hintRight: <HintItems />,
      captureBanner: <CaptureBanner />,
      korvexOverlay: (
        <KorvexOverlay
          onClose={shell.showFills}
          onTake={(asset) => void shell.korvexLoader.take(asset)}
        />
      ),
    }),
    [shell],
  );
  const chrome = useMemo<Chrome>(
    () => ({
      brand: slots.brand,
      sourceActions: slots.sourceActions,
      hintRight: slots.hintRight,
      sourceLabel: label,
      loopOverride: override,
      banner: override ? slots.captureBanner : null,
      overlay: view === "korvex" ? slots.korvexOverlay : null,
      shellHint: hint,
      silentHint: silent,
      loopMenu: shell.loopMenu,
    }),
    [slots, label, override, view, hint, silent, shell],
  );

  return (
    <PageContext.Provider value={context}>
      <div
        class="tamberlo-shell"
        data-view={view}
        data-source-id={source ? source.id : undefined}
        data-source-bpm={source?.bpm ?? undefined}
      >
        <h1 class="fp-sr-only">Tamberlo</h1>
        <MainScreen
          plugin={true}
          hostBpm={store.native.hostBpm.value}
          hostPlaying={store.native.hostPlaying.value}
          source={source}
          chrome={chrome}
          onExport={shell.receiveExport}
        />
        {store.shell.tourOpen.value ? <Tour /> : null}
      </div>
    </PageContext.Provider>
  );
}
