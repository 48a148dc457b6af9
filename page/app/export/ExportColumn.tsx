/**
 * The Export column (196 px): export settings, the output section, the file name and Save. A
 * stand-in until the export flow and the output level land: it shows the default settings and
 * the file the phrase would export as, with Save not yet offered.
 */
import { exportFileName } from "../../engine/export/exportName.ts";
import type { ScreenController } from "../screen/screenController.ts";
import "./ExportColumn.css";

export function ExportColumn({ controller }: { controller: ScreenController }) {
  const style = controller.store.selectedStyle.value;
  const loopName = controller.store.loop.value?.name;
  return (
    <div class="export-column">
      <span class="fp-label">Export</span>
      <div class="export-column__settings" data-tour="export-settings">
        <div class="fp-seg" aria-label="Format">
          <button type="button" data-on="true" disabled>
            WAV
          </button>
          <button type="button" disabled>
            MIDI
          </button>
        </div>
        <div class="fp-seg" aria-label="Scope">
          <button type="button" data-on="true" disabled>
            Phrase
          </button>
          <button type="button" disabled>
            Fill
          </button>
        </div>
        <div class="fp-well export-column__format">
          <span class="fp-lcd">48 kHz</span>
          <span class="fp-lcd-sub">24-bit</span>
        </div>
      </div>
      <span class="fp-label">Output</span>
      <div class="fp-well export-column__output">
        <span class="fp-lcd">0.0</span>
        <span class="fp-lcd-sub">dB</span>
      </div>
      <div class="export-column__actions" data-tour="export-actions">
        <div class="export-column__name" title="The file the phrase exports as">
          {exportFileName(loopName, style.label, "phrase", "wav")}
        </div>
        <button type="button" class="fp-cta" disabled>
          Save
        </button>
      </div>
    </div>
  );
}
