/** Covers the whole screen while files from outside are dragged over the window. */
import { builtInFills } from "../../engine/library/builtInFills.ts";
import { useController } from "../screen/pageContext.ts";
import "./DropOverlay.css";

export function DropOverlay() {
  const controller = useController();
  if (!controller.store.fileDragOver.value) return null;
  return (
    <div class="drop-overlay" role="dialog" aria-label="Drop your loop">
      <div class="drop-overlay__frame">
        <svg width="44" height="44" viewBox="0 0 44 44" aria-hidden="true">
          <path
            d="M22 6v22m-9-9 9 9 9-9M8 32v5h28v-5"
            fill="none"
            stroke="currentColor"
            stroke-width="2.5"
            stroke-linecap="round"
            stroke-linejoin="round"
          />
        </svg>
        <div class="fp-display drop-overlay__title">Drop your loop</div>
        <div class="drop-overlay__sub">
          Tamberlo will build {builtInFills.length} fills out of it
        </div>
      </div>
    </div>
  );
}
