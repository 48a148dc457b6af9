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
import { makeRenderShare, type RenderShare } from "../../engine/render/renderShare.ts";
import type { AudioData } from "../../engine/core/audioData.ts";
import type { BarAnalysis } from "../../engine/core/hit.ts";
import { stretchLoop, type StretchResult } from "../../engine/stretch/stretchLoop.ts";
import { HOST_TEMPO_SETTLE_MS, StretchScheduler } from "../../engine/stretch/stretchScheduler.ts";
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
import { restoreRunning, watchRestores } from "../session/sessionRestore.ts";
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
/** How long a restore waits for the native stretch before the page stretches by itself. */
export const RESTORE_NATIVE_STRETCH_WAIT_MS = 30_000;

/**
 * Ms a swap into a new phrase starts ahead of its bar line beyond what the last swap took: the
 * page's playhead trails the native voice by up to one state push (100 ms apart) and timers fire
 * late on a busy page.
 */
const SWAP_MARGIN_MS = 120;

/** A library build in progress: its bar, the fills kept from before and those built so far. */
interface BuildState {
  readonly bar: AudioData | null;
  readonly analysis: BarAnalysis | null;
  readonly share: RenderShare;
  /** The loop's previous fills, shown until rebuilt. */
  readonly kept: readonly BuiltFill[];
  /** Built in the build's order so far. */
  inTurn: readonly BuiltFill[];
  /** Built early because they were chosen or auditioned first. */
  readonly outOfTurn: BuiltFill[];
}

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
  /** Stretches to each new tempo once it holds still; newer tempi drop older results. */
  private readonly stretcher: StretchScheduler;
  /** The swap of a ready buffer waiting for the playing phrase's next bar line. */
  private swapTimer: ReturnType<typeof setTimeout> | undefined;
  /** How long the last swap took to build and load its phrase, in ms: swaps start that early. */
  private swapCostMs = 0;
  /** The grid tempo of the phrase the voice holds (0 for none). */
  private phraseTempo = 0;
  private buildRun = 0;
  /** The current library build: what it builds on, and fills built out of turn. */
  private buildState: BuildState | null = null;
  /** The loop whose fills `built` holds. */
  private builtLoop: AudioData | null = null;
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
    this.stretcher = new StretchScheduler({
      // A restored session is stretched as it was made: by the native stretcher, whose answer
      // a busy machine may delay past the usual wait (the page's own stretch would sound
      // different from the kept session).
      stretch: (loop, ratio, onPhase) =>
        stretchLoop(loop, ratio, requestNativeStretch, {
          onPhase,
          nativeWaitMs: restoreRunning(this.page.shell.restore.peek())
            ? RESTORE_NATIVE_STRETCH_WAIT_MS
            : undefined,
        }),
      deliver: (result, isCurrent) => this.putInForce(result, isCurrent),
      progress: (state) => {
        store.stretchProgress.value = state;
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
      // The voice holds the current phrase. While the loop has a buffer, the phrase it has stays
      // until the next one is built; one at a new tempo starts at the same musical position.
      effect(() => {
        const phrase = store.phrase.value;
        if (restoreRunning(this.page.shell.restore.value)) return;
        if (!phrase && store.working.peek() && transport.hasPhrase) return;
        const tempo = store.gridTempo.peek();
        const timeScale = phrase && this.phraseTempo > 0 ? this.phraseTempo / tempo : 1;
        this.phraseTempo = phrase ? tempo : 0;
        transport.setPhrase(
          phrase && {
            audio: phrase.audio,
            totalSec: phrase.totalSec,
            barSec: phrase.render.unitSec,
          },
          timeScale,
        );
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
    this.stretcher.cancel();
    clearTimeout(this.swapTimer);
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
      this.phraseTempo = 0;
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

  /**
   * Hands each new tempo (or loop) to the stretcher. The buffer in force stays until the new one
   * is ready; a tempo that came from the host is stretched only once it has held still.
   */
  private stretchWhenNeeded(): void {
    const { store } = this;
    const loop = store.loop.value?.audio;
    const ratio = store.ratio.value;
    const tempo = store.tempo.value;
    if (!loop) {
      this.stretcher.cancel();
      return;
    }
    const live = store.live.peek();
    if (live && live.ratio === ratio && live.tempo === tempo) {
      this.stretcher.cancel();
      return;
    }
    const fromHost = store.followHost.peek() && store.hostBpm.peek() > 0;
    this.stretcher.retarget({ loop, ratio, tempo }, live && fromHost ? HOST_TEMPO_SETTLE_MS : 0);
  }

  /**
   * A ready buffer goes in force at once while the audition is stopped or armed (an armed start
   * lands on the host's bar anyway), else just before the playing phrase's next bar line; a newer
   * tempo or loop cancels the wait.
   */
  private putInForce(result: StretchResult, isCurrent: () => boolean): void {
    const { store, transport } = this;
    clearTimeout(this.swapTimer);
    const swap = () => {
      if (!isCurrent() || store.loop.peek()?.audio !== result.loop) return;
      // The effects run within this write: the selected fill is built and the voice loaded.
      const started = performance.now();
      store.stretchResult.value = result;
      this.swapCostMs = performance.now() - started;
    };
    const barMs = transport.barSec * 1000;
    if (!transport.running.peek() || !store.live.peek() || !(barMs > 0)) {
      swap();
      return;
    }
    // Started early by what the last swap took, so the new phrase comes in near the bar line.
    // While the host plays, the swap arms the new phrase at the bar line it reaches next, and the
    // arm must reach the voice before the host's bar line: a margin more covers the page's view
    // of the playhead, which trails the voice by up to a state push. A swap that still ends past
    // the bar line arms on the following one.
    const marginMs = store.hostPlaying.peek() ? SWAP_MARGIN_MS : 0;
    const leadMs = Math.min(this.swapCostMs + marginMs, barMs / 2);
    let waitMs = transport.secondsToNextBar() * 1000;
    if (waitMs < leadMs) waitMs += barMs;
    this.swapTimer = setTimeout(swap, waitMs - leadMs);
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
   * responsive. Until a fill is rebuilt, its pad keeps the fill of the loop's previous bar or
   * tempo (a new loop starts from empty pads). A newer bar abandons the run.
   */
  private buildOnBar(): void {
    const { store } = this;
    const bar = store.barAudio.value;
    const analysis = store.analysis.value;
    const run = ++this.buildRun;
    const isStale = () => run !== this.buildRun;
    const loop = store.loop.peek()?.audio ?? null;
    const kept = loop !== null && loop === this.builtLoop ? store.built.peek() : [];
    this.builtLoop = loop;
    const share = makeRenderShare();
    const state: BuildState = { bar, analysis, share, kept, inTurn: [], outOfTurn: [] };
    this.buildState = bar && analysis ? state : null;
    batch(() => {
      this.publish(state);
      store.building.value = bar !== null && analysis !== null;
    });
    if (!bar || !analysis) return;
    const fail = (error: unknown) => {
      if (isStale()) return;
      console.error(BUILD_FAILED, error);
      batch(() => {
        store.building.value = false;
        store.error.value = BUILD_FAILED;
      });
    };
    const selectedId = store.selectedId.peek();
    const selected = findBuiltInFill(selectedId);
    let first: BuiltFill | null = null;
    try {
      if (selected) first = buildFill(bar, analysis, selected, share);
    } catch (error) {
      fail(error);
      return;
    }
    if (first) {
      state.inTurn = [first];
      this.publish(state);
    }
    setTimeout(() => {
      if (isStale()) return;
      buildLibraryInSlices(bar, analysis, builtInFills, {
        selectedId,
        share,
        prebuilt: first ? [first] : [],
        isStale,
        onBatch: (built) => {
          state.inTurn = built;
          this.publish(state);
        },
      }).then(() => {
        if (!isStale()) store.building.value = false;
      }, fail);
    }, 0);
  }

  /** Shows a build's fills so far over the kept ones, and which are built on its bar. */
  private publish(state: BuildState): void {
    const fresh = [...state.inTurn];
    const ids = new Set(fresh.map((fill) => fill.id));
    for (const fill of state.outOfTurn) {
      if (!ids.has(fill.id)) fresh.push(fill);
      ids.add(fill.id);
    }
    batch(() => {
      this.store.built.value = [...fresh, ...state.kept.filter((fill) => !ids.has(fill.id))];
      this.store.builtOn.value = { bar: state.bar, ids };
    });
  }

  /** Builds a kept (previous bar's) fill on the current bar now, out of the build's turn. */
  private buildNow(id: string): void {
    const state = this.buildState;
    const spec = findBuiltInFill(id);
    if (!state?.bar || !state.analysis || !spec || this.store.builtOn.peek().ids.has(id)) return;
    try {
      state.outOfTurn.push(buildFill(state.bar, state.analysis, spec, state.share));
    } catch (error) {
      console.error(BUILD_FAILED, error);
      return;
    }
    this.publish(state);
  }

  /** Selects a built-in fill once it is built, and a described fill at any time. */
  selectFill(id: string): void {
    const { store } = this;
    const { session, saved } = store.library;
    const described =
      session.peek().some((fill) => fill.id === id) || saved.peek().some((fill) => fill.id === id);
    if (described || !store.readyIds.peek().has(id)) {
      if (described) store.selectedId.value = id;
      return;
    }
    // A pad still showing the previous bar's fill is built on this bar first.
    this.buildNow(id);
    store.selectedId.value = id;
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
    if (store.readyIds.peek().has(id)) this.buildNow(id);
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
