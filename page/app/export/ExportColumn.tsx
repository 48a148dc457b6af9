/**
 * The Export column (196 px): the export settings (format, scope, then Rate and Depth for WAV or
 * Map for MIDI, with their notes), the output section, the file name, Save and the fill pack.
 */
import type { ComponentChildren } from "preact";
import { chooserDrumMaps, findDrumMap } from "../../engine/export/drumMaps.ts";
import type { RateSetting } from "../../engine/intake/sourceRate.ts";
import type { WavBitDepth } from "../../engine/export/wavWriter.ts";
import { useActions, useController } from "../screen/pageContext.ts";
import { BIT_DEPTHS, EXPORT_RATES_HZ, type ExportSettings } from "./exportSettings.ts";
import {
  BIT_DEPTH_TEXTS,
  CAPPED_NOTE,
  DEPTH_TITLE,
  MAP_TITLE,
  MATCH_SOURCE,
  MIDI_NOTE,
  rateDisplay,
  rateText,
  shortMapLabel,
} from "./exportTexts.ts";
import { PackProgress } from "./PackProgress.tsx";
import { SettingWell } from "./SettingWell.tsx";
import "./ExportColumn.css";

const RATE_OPTIONS = [
  { value: "source", label: MATCH_SOURCE },
  ...EXPORT_RATES_HZ.map((rate) => ({ value: String(rate), label: rateText(rate) })),
];
const DEPTH_OPTIONS = BIT_DEPTHS.map((depth) => ({
  value: String(depth),
  label: BIT_DEPTH_TEXTS[depth].label,
}));
const MAP_OPTIONS = chooserDrumMaps.map((map) => ({ value: map.id, label: map.label }));

function rateOf(value: string): RateSetting {
  return value === "source" ? "source" : (Number(value) as RateSetting);
}

/** A two-way switch of the settings. */
function Switch<T extends string>(props: {
  label: string;
  value: T;
  options: readonly { value: T; label: string }[];
  onChange: (value: T) => void;
}) {
  return (
    <div class="fp-seg export-column__seg" role="group" aria-label={props.label}>
      {props.options.map((option) => (
        <button
          key={option.value}
          type="button"
          aria-pressed={option.value === props.value}
          onClick={() => props.onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

function SaveIcon({ saved }: { saved: boolean }) {
  return (
    <svg class="export-column__save-icon" viewBox="0 0 12 12" aria-hidden="true">
      {saved ? (
        <path d="M2 6.4l2.6 2.6L10 3.4" />
      ) : (
        <path d="M6 1.5v6.5M3.2 5.4L6 8.2l2.8-2.8M2 10.5h8" />
      )}
    </svg>
  );
}

export interface ExportColumnProps {
  /** The output section (fader and meters), between the settings and the file. */
  readonly output?: ComponentChildren;
}

export function ExportColumn({ output }: ExportColumnProps) {
  const controller = useController();
  const actions = useActions();
  const { store, exports } = controller;
  const settings = store.exportSettings.value;
  const update = (patch: Partial<ExportSettings>) => exports.update(patch);
  const rate = rateDisplay(settings.rate, store.loop.value?.audio.sampleRate ?? null);
  const map = findDrumMap(settings.mapId) ?? chooserDrumMaps[0];
  const fileName = exports.fileName.value;
  const saved = exports.saved.value;
  return (
    <div class="export-column">
      <span class="fp-label">Export</span>
      <div class="export-column__settings" data-tour="export-settings">
        <Switch
          label="Format"
          value={settings.format}
          options={[
            { value: "wav", label: "wav" },
            { value: "midi", label: "midi" },
          ]}
          onChange={(format) => update({ format })}
        />
        <Switch
          label="Scope"
          value={settings.scope}
          options={[
            { value: "phrase", label: "Phrase" },
            { value: "fill", label: "Fill only" },
          ]}
          onChange={(scope) => update({ scope })}
        />
        {settings.format === "wav" ? (
          <>
            <SettingWell
              caption="Rate"
              shown={rate.value}
              title={rate.title}
              value={String(settings.rate)}
              options={RATE_OPTIONS}
              onChange={(value) => update({ rate: rateOf(value) })}
            />
            <SettingWell
              caption="Depth"
              shown={BIT_DEPTH_TEXTS[settings.bitDepth].label}
              title={DEPTH_TITLE}
              value={String(settings.bitDepth)}
              options={DEPTH_OPTIONS}
              onChange={(value) => update({ bitDepth: Number(value) as WavBitDepth })}
            />
            {rate.capped ? <p class="export-column__note">{CAPPED_NOTE}</p> : null}
          </>
        ) : (
          <>
            <SettingWell
              caption="Map"
              shown={shortMapLabel(map)}
              title={MAP_TITLE}
              value={settings.mapId}
              options={MAP_OPTIONS}
              onChange={(mapId) => update({ mapId })}
            />
            <p class="export-column__note">{MIDI_NOTE}</p>
          </>
        )}
      </div>
      {output ? <div class="export-column__output">{output}</div> : null}
      <div class="export-column__actions">
        <span class="fp-label">File</span>
        <div class="fp-well export-column__file" title={fileName}>
          {fileName}
        </div>
        <button
          type="button"
          class="fp-cta export-column__save"
          data-tour="export-actions"
          data-saved={saved}
          disabled={!actions.enabled("save")}
          onClick={() => actions.perform("save")}
        >
          <SaveIcon saved={saved} />
          {saved ? "Saved" : actions.label("save")}
        </button>
        <PackProgress />
      </div>
    </div>
  );
}
