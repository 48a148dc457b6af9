/**
 * The export flow: the settings (stored on every change, the rate handed to the loop's decoding),
 * the current export file rebuilt whenever anything it is made from changes and handed to the
 * shell (which keeps the native export strip supplied), and Save.
 */
import { computed, effect, signal } from "@preact/signals";
import { findDrumMap, type DrumMap } from "../../engine/export/drumMaps.ts";
import { exportFileName } from "../../engine/export/exportName.ts";
import { buildExportFile, type ExportFile } from "../../engine/export/exportFile.ts";
import { drumMaps } from "../../engine/export/drumMaps.ts";
import { downloadThroughNative, onNative } from "../bridge/bridge.ts";
import { sharedBase64 } from "../../engine/export/wavWriter.ts";
import type { ScreenStore } from "../store/screenStore.ts";
import { saveExportSettings, type ExportSettings } from "./exportSettings.ts";

/** How long Save shows "Saved" after the last save. */
export const SAVED_SHOWN_MS = 2500;
/** How long a browser download's temporary address lives. */
const OBJECT_URL_LIFETIME_MS = 1000;
/**
 * Rebuilds follow each other at least this far apart. A single change is rebuilt at once; a run
 * of changes (the level lane being drawn, a setting scrolled through) is rebuilt at this pace and
 * once more after the last change, so the page keeps up with the pointer.
 */
export const REBUILD_SPACING_MS = 100;

export type ExportListener = (file: ExportFile | null) => void;

/** The native side's report of a save into Downloads (or its dialog). */
interface SavedRecord {
  readonly ok?: unknown;
  readonly filename?: unknown;
}

/** Offers bytes to the browser as a download, its temporary address released a second later. */
export function downloadInBrowser(file: ExportFile): void {
  const url = URL.createObjectURL(new Blob([file.bytes as BlobPart], { type: file.type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = file.name;
  link.rel = "noopener";
  link.style.display = "none";
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_LIFETIME_MS);
}

export class ExportController {
  /** "Saved" is shown on the Save key. */
  readonly saved = signal(false);
  /** The file name of the current export (shown even before there are bytes). */
  readonly fileName = computed(() => {
    const { store } = this;
    const settings = store.exportSettings.value;
    return exportFileName(
      store.loop.value?.name,
      store.selectedStyle.value.label,
      settings.scope,
      settings.format,
    );
  });

  private current: ExportFile | null = null;
  /** What the current export was made from; a rebuild from the very same inputs is skipped. */
  private madeFrom: readonly unknown[] | null = null;
  private listener: ExportListener | null = null;
  private pending: ReturnType<typeof setTimeout> | undefined;
  private lastBuildAt = -Infinity;
  private savedTimer: ReturnType<typeof setTimeout> | undefined;
  /** The export handed over last (the same one, or none twice, is not handed over again). */
  private reported: ExportFile | null | undefined = undefined;

  constructor(private readonly store: ScreenStore) {}

  /** Installs the rebuilding and the save reports; answers their cleanups. */
  start(): (() => void)[] {
    return [
      effect(() => this.watchInputs()),
      onNative("zkSaved", (record) => this.savedReport(record as SavedRecord)),
      () => {
        clearTimeout(this.pending);
        clearTimeout(this.savedTimer);
      },
    ];
  }

  /** Who hears every new export (the shell); it hears the current one at once. */
  listen(listener: ExportListener | null): void {
    this.listener = listener;
    if (listener && !this.pending) listener(this.current);
  }

  /** Changes settings: the whole record is stored, and a new rate re-decodes the loop. */
  update(patch: Partial<ExportSettings>): void {
    const { store } = this;
    const current = store.exportSettings.peek();
    // The setting already in force chosen again changes nothing (and rebuilds nothing).
    if (
      Object.entries(patch).every(([key, value]) => current[key as keyof ExportSettings] === value)
    )
      return;
    const settings = { ...current, ...patch };
    store.exportSettings.value = settings;
    saveExportSettings(settings);
    if (settings.rate !== store.rateSetting.peek()) store.rateSetting.value = settings.rate;
  }

  /** The drum map the settings name (the default map for an unknown id). */
  map(): DrumMap {
    return findDrumMap(this.store.exportSettings.peek().mapId) ?? drumMaps[0];
  }

  /** The export as of now: built at once when a change is still waiting. */
  currentFile(): ExportFile | null {
    if (this.pending) this.rebuild();
    return this.current;
  }

  /**
   * Save: with the native side, "downloadExport" (the file lands in Downloads and `zkSaved`
   * reports where); in a plain browser, a browser download. Either way "Saved" shows for 2.5 s
   * from the last save. Nothing happens while there is no export.
   */
  save(): void {
    const file = this.currentFile();
    if (!file) return;
    this.store.saveError.value = null;
    if (!downloadThroughNative(file.name, () => sharedBase64(file.bytes))) downloadInBrowser(file);
    this.saved.value = true;
    clearTimeout(this.savedTimer);
    this.savedTimer = setTimeout(() => {
      this.saved.value = false;
    }, SAVED_SHOWN_MS);
  }

  /**
   * Reads everything an export is made from, so that any change schedules one rebuild; the
   * rebuild runs in its own task, after the views and the preview voice have their new phrase,
   * and no sooner than `REBUILD_SPACING_MS` after the last one.
   */
  private watchInputs(): void {
    const { store } = this;
    void store.phrase.value;
    void store.analysis.value;
    void store.exportSettings.value;
    void store.loop.value;
    void store.selectedStyle.value;
    void store.levelGain.value;
    clearTimeout(this.pending);
    const wait = Math.max(0, this.lastBuildAt + REBUILD_SPACING_MS - performance.now());
    this.pending = setTimeout(() => {
      this.rebuild();
      this.report();
    }, wait);
  }

  private rebuild(): void {
    clearTimeout(this.pending);
    this.pending = undefined;
    this.lastBuildAt = performance.now();
    const { store } = this;
    const phrase = store.phrase.peek();
    const analysis = store.analysis.peek();
    const settings = store.exportSettings.peek();
    const inputs = [
      phrase,
      analysis,
      settings,
      store.loop.peek()?.name,
      store.selectedStyle.peek().label,
      store.levelGain.peek(),
    ];
    if (this.madeFrom?.every((input, i) => input === inputs[i])) return;
    this.madeFrom = inputs;
    if (!phrase || !analysis) {
      this.current = null;
      return;
    }
    try {
      this.current = buildExportFile(
        {
          render: phrase.render,
          final: phrase.fill.final,
          phraseAudio: phrase.audio,
          analysis,
          loopName: store.loop.peek()?.name ?? null,
          fillLabel: store.selectedStyle.peek().label,
          gainAt: store.levelGain.peek(),
        },
        {
          format: settings.format,
          scope: settings.scope,
          bitDepth: settings.bitDepth,
          map: this.map(),
        },
      );
    } catch (error) {
      console.error("building the export failed:", error);
      this.current = null;
    }
  }

  private report(): void {
    const file = this.current;
    if (file === this.reported) return;
    this.reported = file;
    this.listener?.(file);
  }

  /** A save that the native side could not write is shown as a warning. */
  private savedReport(record: SavedRecord): void {
    if (record?.ok !== false) return;
    const name =
      typeof record.filename === "string" && record.filename ? record.filename : "that file";
    this.store.saveError.value = `Couldn't save ${name}.`;
  }
}
