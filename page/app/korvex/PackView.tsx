/**
 * An open pack: its artwork, title and a line with the artist and the number of audio loops,
 * then one strip per loop (or a note that the pack has none).
 */
import { coverUrl, PACK_ART_WIDTH_PX } from "./coverUrl.ts";
import { NO_AUDIO_LOOPS, type KorvexBrowser, type OpenPack } from "./korvexBrowser.ts";
import { LoopStrip } from "./LoopStrip.tsx";
import { hideBrokenImage } from "./ReleaseGrid.tsx";
import { loopCount } from "./packDetails.ts";
import "./PackView.css";

export function PackView(props: { readonly browser: KorvexBrowser; readonly pack: OpenPack }) {
  const { browser, pack } = props;
  const { release, assets } = pack;
  const previewing = browser.previewingId.value;
  return (
    <div class="korvex-pack">
      <div class="korvex-pack__head">
        <span class="korvex-pack__art">
          {release.artworkUrlSm ? (
            <img
              src={coverUrl(release.artworkUrlSm, PACK_ART_WIDTH_PX, window.devicePixelRatio)}
              alt=""
              draggable={false}
              onError={hideBrokenImage}
            />
          ) : null}
        </span>
        <div class="korvex-pack__words">
          <span class="korvex-pack__title">{release.title}</span>
          <span class="korvex-pack__line">
            {release.artist ? `${release.artist} · ` : ""}
            {loopCount(assets.length)}
          </span>
        </div>
      </div>
      {assets.length === 0 ? (
        <p class="korvex-pack__none">{NO_AUDIO_LOOPS}</p>
      ) : (
        <div class="korvex-pack__strips">
          {assets.map((asset) => (
            <LoopStrip
              key={asset.id}
              asset={asset}
              previewing={previewing === asset.id}
              onToggle={() => browser.togglePreview(asset)}
              onFill={() => browser.fill(asset)}
            />
          ))}
        </div>
      )}
    </div>
  );
}
