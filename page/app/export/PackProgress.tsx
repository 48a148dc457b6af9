/**
 * The pack's place in the Export column, under Save: "Export pack" and, with the native side, a
 * key that asks for a folder first; while a pack is being made, a progress bar with the count of
 * files finished and a Cancel key instead.
 */
import { keyName } from "../actions/actions.ts";
import { useActions, useController } from "../screen/pageContext.ts";
import { packExportFor } from "./packExport.ts";
import "./PackProgress.css";

const PACK_KEY = keyName("exportPack") ?? "";

export function PackProgress() {
  const controller = useController();
  const actions = useActions();
  const pack = packExportFor(controller);
  const progress = pack.progress.value;
  if (progress) {
    const label = `${progress.done} / ${progress.total}`;
    return (
      <div class="pack-progress">
        <div
          class="pack-progress__bar"
          role="progressbar"
          aria-label="Pack progress"
          aria-valuemin={0}
          aria-valuemax={progress.total}
          aria-valuenow={progress.done}
          aria-valuetext={`${label} files`}
        >
          <span
            class="pack-progress__fill"
            style={{ width: `${(100 * progress.done) / Math.max(1, progress.total)}%` }}
          />
          <span class="pack-progress__count">{label}</span>
        </div>
        <button type="button" class="fp-key pack-progress__cancel" onClick={() => pack.cancel()}>
          Cancel
        </button>
      </div>
    );
  }
  return (
    <div class="pack-progress">
      <button
        type="button"
        class="fp-key pack-progress__start"
        title={`Every fill of this loop and bar, in these settings, into one folder (${PACK_KEY})`}
        disabled={!actions.enabled("exportPack")}
        onClick={() => actions.perform("exportPack")}
      >
        {actions.label("exportPack")}
      </button>
      {pack.canPick() ? (
        <button
          type="button"
          class="fp-key pack-progress__pick"
          title={actions.label("exportPackToFolder")}
          aria-label={actions.label("exportPackToFolder")}
          disabled={!actions.enabled("exportPackToFolder")}
          onClick={() => actions.perform("exportPackToFolder")}
        >
          …
        </button>
      ) : null}
    </div>
  );
}
