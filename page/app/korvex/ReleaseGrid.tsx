/**
 * The grid of offered packs: six columns of covers, each a button with the square artwork, the
 * title and the artist. While a pack's details load every cover is disabled.
 */
import { COVER_WIDTH_PX, coverUrl } from "./coverUrl.ts";
import type { KorvexBrowser } from "./korvexBrowser.ts";
import type { Release } from "./releaseList.ts";
import "./ReleaseGrid.css";

/** A cover that cannot be loaded leaves the empty well rather than a broken-image mark. */
export function hideBrokenImage(event: Event): void {
  (event.currentTarget as HTMLImageElement).style.visibility = "hidden";
}

/** The tooltip: "Title — Artist", or the title alone. */
export function coverTooltip(release: Pick<Release, "title" | "artist">): string {
  return release.artist ? `${release.title} — ${release.artist}` : release.title;
}

export function ReleaseGrid(props: {
  readonly browser: KorvexBrowser;
  readonly releases: readonly Release[];
}) {
  const { browser, releases } = props;
  const loading = browser.packLoading.value;
  return (
    <div class="korvex-grid">
      {releases.map((release) => (
        <button
          key={release.id}
          type="button"
          class="fp-cover"
          title={coverTooltip(release)}
          aria-label={coverTooltip(release)}
          disabled={loading}
          onClick={() => void browser.openPack(release)}
        >
          <span class="fp-cover-art">
            {release.artworkUrlSm ? (
              <img
                src={coverUrl(release.artworkUrlSm, COVER_WIDTH_PX, window.devicePixelRatio)}
                alt=""
                loading="lazy"
                draggable={false}
                onError={hideBrokenImage}
              />
            ) : null}
          </span>
          <span class="fp-cover__title">{release.title}</span>
          {release.artist ? <span class="fp-cover__artist">{release.artist}</span> : null}
        </button>
      ))}
    </div>
  );
}
