/**
 * The Korvex library browser over the main screen's body: a header (the library's name, or a
 * way back to all packs and the open pack's title; "Close" at the right) above a scrolling body
 * with the loading or error text, the grid of packs, or the open pack's loops. A pack that fails
 * to open says so in the pack's place, with Retry and Back to the grid. The release list
 * is fetched each time the overlay opens; closing it stops any preview.
 */
import { useEffect, useState } from "preact/hooks";
import type { KorvexAsset } from "./packDetails.ts";
import { fetchJson, KorvexBrowser, OPENING } from "./korvexBrowser.ts";
import { audioElementPlayer } from "./previewPlayer.ts";
import { PackView } from "./PackView.tsx";
import { ReleaseGrid } from "./ReleaseGrid.tsx";
import "./KorvexOverlay.css";

export interface KorvexOverlayProps {
  readonly onClose: () => void;
  /** "Fill" on a loop: the shell loads it as the current loop. */
  readonly onTake: (asset: KorvexAsset) => void;
}

export function KorvexOverlay({ onClose, onTake }: KorvexOverlayProps) {
  const [browser] = useState(
    () => new KorvexBrowser({ fetchJson, player: audioElementPlayer(), takeLoop: onTake }),
  );

  useEffect(() => {
    void browser.open();
    return () => browser.close();
  }, [browser]);

  const pack = browser.pack.value;
  const failed = browser.failedPack.value;
  const error = browser.error.value;
  const releases = browser.releases.value;
  const trailTitle = pack?.release.title ?? failed?.title ?? null;

  return (
    <div class="fp-module korvex" role="region" aria-label="The Korvex library">
      <header class="korvex__head">
        {trailTitle !== null ? (
          <div class="korvex__trail">
            <button
              type="button"
              class="fp-key korvex__back"
              title="Back to all packs"
              onClick={() => browser.closePack()}
            >
              <svg class="korvex__chevron" viewBox="0 0 8 12" aria-hidden="true">
                <path d="M6.5 1 1.5 6l5 5" />
              </svg>
              Korvex
            </button>
            <span class="korvex__sep" aria-hidden="true">
              ›
            </span>
            <b class="korvex__pack-title">{trailTitle}</b>
          </div>
        ) : (
          <div class="korvex__trail">
            <span class="korvex__caption fp-display">The Korvex</span>
            <span class="korvex__owner">Hollowmere's library</span>
          </div>
        )}
        <button
          type="button"
          class="fp-key korvex__close"
          aria-label="Close the Korvex library"
          onClick={onClose}
        >
          Close
        </button>
      </header>
      <div class="korvex__body">
        {failed ? (
          <div class="korvex__failure" role="alert">
            <p class="korvex__message">{error}</p>
            <div class="korvex__failure-keys">
              <button
                type="button"
                class="fp-key"
                disabled={browser.packLoading.value}
                onClick={() => void browser.retryPack()}
              >
                Retry
              </button>
              <button type="button" class="fp-key" onClick={() => browser.closePack()}>
                Back
              </button>
            </div>
          </div>
        ) : error ? (
          <p class="korvex__message">{error}</p>
        ) : pack ? (
          <PackView browser={browser} pack={pack} />
        ) : releases ? (
          <ReleaseGrid browser={browser} releases={releases} />
        ) : (
          <p class="korvex__message">{OPENING}</p>
        )}
      </div>
    </div>
  );
}
