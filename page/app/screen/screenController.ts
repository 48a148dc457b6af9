/**
 * What the main screen does: its actions (loading, tempo, bars, fills, transport) and the
 * reactions that keep the store consistent (host tempo, stretching, the library build, the
 * voice loaded with the current phrase). One controller per mounted screen; `start` installs the
 * reactions and window listeners, `dispose` removes them and stops every audition.
 */
import { batch, computed, effect } from "@preact/signals";
import { chooseAudioFile } from "../../engine/intake/acceptFiles.ts";
import { LoopLoader, type LoadOutcome } from "../../engine/intake/loopLoader.ts";
import type { LoopSource } from "../../engine/intake/loopSource.ts";
import { makeResolveDroppedFiles } from "../../engine/intake/resolveDroppedFiles.ts";
import { loopTempoAtLoad } from "../../engine/analysis/loopTempo.ts";
import {
  foldHostTempo,
  parseTempo,
  playAtOrNull,
  SAME_TEMPO_BPM,
} from "../../engine/analysis/tempo.ts";
import { builtInFills, findBuiltInFill } from "../../engine/library/builtInFills.ts";
import { buildFill } from "../../engine/render/buildFills.ts";
import type { BuiltFill } from "../../engine/render/fillTypes.ts";
import { buildLibraryInSlices } from "../../engine/render/libraryInSlices.ts";
import { makeRenderShare } from "../../engine/render/renderShare.ts";
import { needsStretch, stretchLoop } from "../../engine/stretch/stretchLoop.ts";
import { webAudioPlatform } from "../../engine/platform/webAudioPlatform.ts";
import type { AudioPlatform } from "../../engine/platform/audioPlatform.ts";
import {
  juceBackend,
  nativeCanDuck,
  nativePreview,
  onNative,
  readFileDrag,
  requestNativeStretch,
  type FileDragRecord,
} from "../bridge/bridge.ts";
import { ExportController } from "../export/exportController.ts";
import { LibraryController } from "../library/libraryController.ts";
import { MeterLoop } from "../output/meterLoop.ts";
import { OutputLevel } from "../output/outputLevel.ts";
import { watchRestores } from "../session/sessionRestore.ts";
import { startSessionSync } from "../session/sessionSync.ts";
import { fetchBytes } from "../shell/starterLoader.ts";
import { readStoredFlag, STORAGE_KEYS, writeStoredFlag } from "../shell/storage.ts";
import { nativeOutput } from "../transport/nativeOutput.ts";
import { pageAudioOutput } from "../transport/pageAudioOutput.ts";
import { PreviewTransport } from "../transport/previewTransport.ts";
import { createPageStore, type PageStore } from "../store/pageStore.ts";
import type { ScreenStore } from "../store/screenStore.ts";

export const BUILD_FAILED = "Couldn't build the fills for this loop.";
export const PREVIEW_STARTED_EVENT = "tamberlo-preview-started";
export const PREVIEW_ENDED_EVENT = "tamberlo-preview-ended";

/** Files dropped on the page are read through the native side where it can; one per page. */
const resolveDroppedFiles = makeResolveDroppedFiles(() => juceBackend());

export class ScreenController {
  /** The page store this screen works in. */
  readonly page: PageStore;
  /** The screen's part of the page store (`page.screen`). */
  readonly store: ScreenStore;
  private readonly pageOutput = pageAudioOutput();
  readonly transport: PreviewTransport;
  /** The output fader, the level lane and the gain in force. */
  readonly output: OutputLevel;
  /** The per-frame loop: playhead, lane recording and playback, gain, meters. */
  readonly meters: MeterLoop;
  /** The fill browser: pages, stars, describe-a-fill and the described render. */
  readonly library: LibraryController;
  /** Export settings, the current export and Save. */
  readonly exports: ExportController;
  private readonly loader: LoopLoader;
  private buildRun = 0;
  private cleanups: (() => void)[] = [];
  /** Opens the file dialog; set by the component that owns the file input. */
  openFileDialog: () => void = () => undefined;

  /** `page`: the store to work in; a fresh one by default (tests, a second screen). */
  constructor(platform: AudioPlatform = webAudioPlatform, page: PageStore = createPageStore()) {
    this.page = page;
    const store = (this.store = page.screen);
    this.transport = new PreviewTransport(
      () => {
        const preview = nativePreview();
        return preview ? nativeOutput(preview) : this.pageOutput;
      },
      () => store.hostPlaying.peek(),
    );
    this.output = new OutputLevel(
      this.transport.running,
      computed(() => store.phrase.value?.totalSec ?? 0),
    );
    this.meters = new MeterLoop({
      transport: this.transport,
      phrase: store.phrase,
      fillPlan: (id) => {
        const { built, selectedBuilt } = store;
        const fill = built.peek().find((f) => f.id === id) ?? selectedBuilt.peek();
        return fill?.id === id ? fill.phrase : null;
      },
      level: this.output,
      applyGain: (gain) => {
        const preview = nativePreview();
        if (preview) preview.gain({ gain });
        else this.pageOutput.setGain(gain);
      },
    });
    this.library = new LibraryController(store);
    this.exports = new ExportController(store);
    store.duck.value = readStoredFlag(STORAGE_KEYS.duck, true);
    this.loader = new LoopLoader(platform, (busy) => {
      batch(() => {
        store.loading.value = busy;
        if (busy) store.error.value = null;
      });
    });
  }

  /** Installs the reactions and listeners; answers nothing, undone by `dispose`. */
  start(): void {
    const { store, transport } = this;
    this.cleanups.push(
      // While following the host, the play-at tempo is the host's tempo folded to the loop's.
      effect(() => {
        const host = store.hostBpm.value;
        const loopBpm = store.loopBpm.value;
        if (!store.followHost.value || !store.loop.value || !(host > 0)) return;
        store.playAtBpm.value = playAtOrNull(foldHostTempo(host, loopBpm), loopBpm);
      }),
      effect(() => this.stretchWhenNeeded()),
      effect(() => this.buildOnBar()),
      // The voice always holds the current phrase.
      effect(() => {
        const phrase = store.phrase.value;
        transport.setPhrase(phrase && { audio: phrase.audio, totalSec: phrase.totalSec });
      }),
      effect(() => this.redecodeOnRateChange()),
      // Exports are shaped by the level lane while it plays.
      effect(() => {
        store.levelGain.value = this.output.exportGain.value;
      }),
      ...this.library.start(),
      ...this.exports.start(),
      // The session kept in the project: restored when offered, sent when it changes.
      watchRestores(this, fetchBytes),
      startSessionSync(this),
    );
    const started = () => transport.started();
    const ended = () => transport.shotEnded();
    window.addEventListener(PREVIEW_STARTED_EVENT, started);
    window.addEventListener(PREVIEW_ENDED_EVENT, ended);
    this.cleanups.push(() => {
      window.removeEventListener(PREVIEW_STARTED_EVENT, started);
      window.removeEventListener(PREVIEW_ENDED_EVENT, ended);
    });
    nativePreview()?.duck({ on: store.duck.peek() });
    // Moves the playhead too, once per animation frame.
    this.meters.start();
    this.cleanups.push(() => this.meters.stop());
  }

  dispose(): void {
    this.buildRun++;
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    this.transport.reset();
    this.pageOutput.close();
  }

  // ---- Inputs from the shell ----

  setHost(hostBpm: number, hostPlaying: boolean): void {
    batch(() => {
      this.store.hostBpm.value = Number.isFinite(hostBpm) && hostBpm > 0 ? hostBpm : 0;
      this.store.hostPlaying.value = hostPlaying;
    });
  }

  /** A loop handed over by the shell; the same id again does nothing. */
  async loadSource(source: LoopSource): Promise<void> {
    this.apply(await this.loader.loadSource(source, this.store.rateSetting.peek()), true);
  }

  // ---- Loading user files ----

  /**
   * Files dropped on the window (`dropped`) or chosen in the file dialog: the first audio file
   * that is not MIDI loads; otherwise the refusal is shown. Dropped files are read through the
   * native side where it can.
   */
  async loadFiles(files: readonly File[], dropped: boolean): Promise<void> {
    const choice = chooseAudioFile(files);
    if (choice.kind === "refused") this.store.error.value = choice.status;
    if (choice.kind !== "audio") return;
    const file = dropped
      ? resolveDroppedFiles([choice.file]).then((resolved) => resolved[0] ?? choice.file)
      : choice.file;
    this.apply(await this.loader.loadFile(file, this.store.rateSetting.peek()), true);
  }

  /**
   * The loop kept in the project, loaded as a user file would be; answers the outcome's kind
   * ("stale" when a later load took over). A failure leaves the error to the caller.
   */
  async loadRestoredFile(file: File): Promise<LoadOutcome["kind"]> {
    const outcome = await this.loader.loadFile(file, this.store.rateSetting.peek());
    if (outcome.kind === "loaded") this.apply(outcome, true);
    return outcome.kind;
  }

  private apply(outcome: LoadOutcome, settleTempo: boolean): void {
    const { store } = this;
    if (outcome.kind === "failed") store.error.value = outcome.message;
    if (outcome.kind !== "loaded") return;
    const { loop } = outcome;
    const tempo = settleTempo
      ? loopTempoAtLoad(loop.origin, loop.audio, store.hostBpm.peek())
      : { bpm: store.loopBpm.peek(), estimated: store.loopBpmEstimated.peek() };
    batch(() => {
      store.loop.value = loop;
      store.loopBpm.value = tempo.bpm;
      store.loopBpmEstimated.value = tempo.estimated;
      store.playAtBpm.value = null;
      store.stretchResult.value = null;
      store.tempoEditor.value = null;
      this.transport.reset();
    });
  }

  private redecodeOnRateChange(): void {
    const setting = this.store.rateSetting.value;
    const loop = this.store.loop.peek();
    if (!loop?.kept) return;
    void this.loader.redecode(loop, setting).then((outcome) => this.apply(outcome, false));
  }

  // ---- Tempo ----

  /** A typed play-at tempo (or ½× / 2×): follow-host turns off; within 0.05 of the loop, none. */
  setPlayAt(bpm: number | null): void {
    if (bpm == null) return;
    const parsed = parseTempo(String(bpm));
    if (parsed == null) return;
    batch(() => {
      this.store.followHost.value = false;
      this.store.playAtBpm.value = playAtOrNull(parsed, this.store.loopBpm.peek());
    });
  }

  setPlayAtText(text: string): void {
    this.setPlayAt(parseTempo(text));
  }

  scalePlayAt(factor: number): void {
    this.setPlayAt(this.store.tempo.peek() * factor);
  }

  /** Corrects the loop's own tempo: same audio, new grid. */
  fixLoopTempo(text: string): void {
    const bpm = parseTempo(text);
    const { store } = this;
    if (bpm == null || Math.abs(bpm - store.loopBpm.peek()) < SAME_TEMPO_BPM) return;
    batch(() => {
      store.loopBpm.value = bpm;
      store.loopBpmEstimated.value = false;
      store.playAtBpm.value = null;
    });
  }

  resetPlayAt(): void {
    this.store.playAtBpm.value = null;
  }

  toggleFollowHost(): void {
    this.store.followHost.value = !this.store.followHost.peek();
  }

  private stretchWhenNeeded(): void {
    const { store } = this;
    const loop = store.loop.value?.audio;
    const ratio = store.ratio.value;
    if (!loop || !needsStretch(ratio) || store.working.peek()) return;
    void stretchLoop(loop, ratio, requestNativeStretch).then((audio) => {
      // Kept only while it still matches the loop and the ratio it was made for.
      if (store.loop.peek()?.audio === loop && store.ratio.peek() === ratio)
        store.stretchResult.value = { loop, ratio, audio };
    });
  }

  // ---- Bars and fills ----

  setBar(index: number): void {
    const { store } = this;
    const bars = store.bars.peek();
    const clamped = Math.min(Math.max(0, Math.floor(index)), Math.max(0, bars - 1));
    store.barChoice.value = { working: store.working.peek(), bars, index: clamped };
  }

  /**
   * Renders the library on the chosen bar whenever the bar buffer or its analysis changes. The
   * selected fill is built at once, so its phrase is playable in this same turn; the rest follow
   * from the next turn on, in batches published one by one, in slices that leave the page
   * responsive. A newer bar abandons the run.
   */
  private buildOnBar(): void {
    const { store } = this;
    const bar = store.barAudio.value;
    const analysis = store.analysis.value;
    const run = ++this.buildRun;
    const isStale = () => run !== this.buildRun;
    store.built.value = [];
    store.building.value = bar !== null && analysis !== null;
    if (!bar || !analysis) return;
    const fail = (error: unknown) => {
      if (isStale()) return;
      console.error(BUILD_FAILED, error);
      batch(() => {
        store.building.value = false;
        store.error.value = BUILD_FAILED;
      });
    };
    const share = makeRenderShare();
    const selectedId = store.selectedId.peek();
    const selected = findBuiltInFill(selectedId);
    let first: BuiltFill | null = null;
    try {
      if (selected) first = buildFill(bar, analysis, selected, share);
    } catch (error) {
      fail(error);
      return;
    }
    if (first) store.built.value = [first];
    setTimeout(() => {
      if (isStale()) return;
      buildLibraryInSlices(bar, analysis, builtInFills, {
        selectedId,
        share,
        prebuilt: first ? [first] : [],
        isStale,
        onBatch: (built) => {
          store.built.value = built;
        },
      }).then(() => {
        if (!isStale()) store.building.value = false;
      }, fail);
    }, 0);
  }

  /** Selects a built-in fill once it is built, and a described fill at any time. */
  selectFill(id: string): void {
    const { store } = this;
    const { session, saved } = store.library;
    const described =
      session.peek().some((fill) => fill.id === id) || saved.peek().some((fill) => fill.id === id);
    if (described || store.readyIds.peek().has(id)) store.selectedId.value = id;
  }

  hoverFill(id: string | null): void {
    this.store.hoveredId.value = id;
  }

  /**
   * Plays only that fill's last pass, from the fill's start: a built-in fill once built, a
   * described fill once it is selected and its render has finished.
   */
  auditionFill(id: string): void {
    const { store } = this;
    const described = store.library.describedRender.peek();
    const fill =
      store.built.peek().find((built) => built.id === id) ??
      (described?.id === id && store.selectedId.peek() === id ? described : undefined);
    if (!fill) return;
    this.transport.playAlone({ id, final: fill.final, fillStartSec: fill.phrase.fillStart });
  }

  // ---- Transport ----

  /** The play key and Space. */
  togglePlay(): void {
    this.transport.toggle();
  }

  /** A click on the phrase view at `fraction` (0..1) of its width. */
  seek(fraction: number): void {
    const phrase = this.store.phrase.peek();
    if (!phrase) return;
    this.transport.seek(Math.min(0.999, Math.max(0, fraction)) * phrase.totalSec);
  }

  /** Whether "Mute track" is offered: the native side can duck the track's own audio. */
  canDuck(): boolean {
    return nativeCanDuck();
  }

  /**
   * Hears the native window's reports of files dragged over it from other programs
   * (`zkFileDrag`); answers the function that stops hearing them. Nothing without the bridge.
   */
  onNativeFileDrag(handler: (drag: FileDragRecord) => void): () => void {
    return onNative("zkFileDrag", (record) => {
      const drag = readFileDrag(record);
      if (drag) handler(drag);
    });
  }

  toggleDuck(): void {
    const on = !this.store.duck.peek();
    this.store.duck.value = on;
    writeStoredFlag(STORAGE_KEYS.duck, on);
    nativePreview()?.duck({ on });
  }
}
