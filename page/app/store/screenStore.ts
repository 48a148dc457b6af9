/**
 * The main screen's state as signals, and what follows from it as computed values: the working
 * buffer, the bars, the chosen bar's buffer and analysis, the selected fill and its phrase.
 * Each computed value is recomputed only when what it reads changes, so the analysis, the bar
 * buffer, the phrase audio and its summary follow their inputs and nothing else.
 */
import { computed, signal } from "@preact/signals";
import type { AudioData } from "../../engine/core/audioData.ts";
import type { BarAnalysis } from "../../engine/core/hit.ts";
import { analyseBar } from "../../engine/analysis/detectHits.ts";
import { barBuffer, barCount, barLengthSec } from "../../engine/analysis/bars.ts";
import { DEFAULT_TEMPO } from "../../engine/analysis/tempo.ts";
import type { LoadedLoop } from "../../engine/intake/loopLoader.ts";
import type { RateSetting } from "../../engine/intake/sourceRate.ts";
import {
  builtInFills,
  DEFAULT_FILL_ID,
  findBuiltInFill,
} from "../../engine/library/builtInFills.ts";
import { assemblePhrase } from "../../engine/render/assemblePhrase.ts";
import type {
  BuiltFill,
  FillRender,
  FillSpec,
  WaveSummary,
} from "../../engine/render/fillTypes.ts";
import { PHRASE_WAVE_COLUMNS, summarizeWave } from "../../engine/render/summarizeWave.ts";
import type { GainAtTime } from "../../engine/export/exportMidi.ts";
import { loadExportSettings, type ExportSettings } from "../export/exportSettings.ts";
import { createLibraryState, findDescribed } from "./libraryState.ts";
import { stretchRatio, type StretchResult } from "../../engine/stretch/stretchLoop.ts";
import type { StretchProgress } from "../../engine/stretch/stretchScheduler.ts";

/** The phrase being auditioned: the selected fill's two-bar phrase audio and its plan. */
export interface CurrentPhrase {
  readonly fill: BuiltFill;
  readonly render: FillRender;
  readonly audio: AudioData;
  readonly totalSec: number;
}

/** The chosen bar, valid only for the working buffer and bar count it was chosen on. */
interface BarChoice {
  readonly working: AudioData | null;
  readonly bars: number;
  readonly index: number;
}

export function createScreenStore() {
  // Inputs from the shell.
  const hostBpm = signal(0);
  const hostPlaying = signal(false);

  // The loop (Part of intake): none at start.
  const loop = signal<LoadedLoop | null>(null);
  const loading = signal(false);
  const error = signal<string | null>(null);
  /** The last save's failure; cleared by the next save (not by a load). */
  const saveError = signal<string | null>(null);
  /** The export settings (stored); the export flow writes them. */
  const exportSettings = signal<ExportSettings>(loadExportSettings());
  /** The working-rate setting of the export settings. */
  const rateSetting = signal<RateSetting>(exportSettings.peek().rate);

  // Tempo.
  const loopBpm = signal(DEFAULT_TEMPO);
  const loopBpmEstimated = signal(true);
  const playAtBpm = signal<number | null>(null);
  const followHost = signal(true);
  /**
   * The working buffer in force with the ratio and grid tempo it was made for: it stays (and the
   * phrase and pads made from it keep playing) until the buffer for a new tempo is ready.
   */
  const stretchResult = signal<StretchResult | null>(null);
  /** The pending stretch's state while one waits or runs, else null; the status line shows it. */
  const stretchProgress = signal<StretchProgress | null>(null);

  const ratio = computed(() => stretchRatio(playAtBpm.value, loopBpm.value));
  /** The play-at tempo, or the loop tempo without one: the tempo asked for. */
  const tempo = computed(() => playAtBpm.value ?? loopBpm.value);
  /** The buffer in force when it was made from the current loop. */
  const live = computed(() => {
    const result = stretchResult.value;
    return result && result.loop === loop.value?.audio ? result : null;
  });
  const working = computed(() => live.value?.audio ?? null);
  /** The tempo of the buffer in force, else the tempo asked for: the tempo of the grid. */
  const gridTempo = computed(() => live.value?.tempo ?? tempo.value);
  /** A loop whose buffer in force is not yet the one for the tempo asked for. */
  const stretching = computed(() => {
    const current = live.value;
    return (
      loop.value !== null &&
      !(current && current.ratio === ratio.value && current.tempo === tempo.value)
    );
  });

  // Bars.
  const barSec = computed(() => barLengthSec(gridTempo.value));
  const bars = computed(() => {
    const audio = working.value;
    if (audio) return barCount(audio.duration, barSec.value);
    const source = loop.value?.audio;
    return source ? barCount(source.duration, barLengthSec(loopBpm.value)) : 0;
  });
  const barChoice = signal<BarChoice>({ working: null, bars: 0, index: 0 });
  /** Back to the first bar whenever the working buffer or the bar count changes. */
  const chosenBar = computed(() => {
    const choice = barChoice.value;
    return choice.working === working.value && choice.bars === bars.value ? choice.index : 0;
  });
  const barAudio = computed(() => {
    const audio = working.value;
    return audio ? barBuffer(audio, chosenBar.value, barSec.value) : null;
  });
  const analysis = computed<BarAnalysis | null>(() => {
    const bar = barAudio.value;
    return bar ? analyseBar(bar, gridTempo.value) : null;
  });

  // Fills.
  const built = signal<readonly BuiltFill[]>([]);
  /**
   * The bar the fills in `built` are being built on and the ids already built on it; the others
   * in `built` are the previous bar's, kept so the pads stay filled until they are rebuilt.
   */
  const builtOn = signal<{ readonly bar: AudioData | null; readonly ids: ReadonlySet<string> }>({
    bar: null,
    ids: new Set(),
  });
  const building = signal(false);
  const selectedId = signal(DEFAULT_FILL_ID);
  const hoveredId = signal<string | null>(null);
  // The fill browser: pages, stars, My Fills, described fills and their separate render.
  const library = createLibraryState();
  /** The selected fill when it is described (this session's, else a saved one), else null. */
  const selectedDescribed = computed(() =>
    findDescribed(library.session.value, library.saved.value, selectedId.value),
  );
  /** The selected fill built on the bar: a built-in render, or the described fill's own. */
  const selectedBuilt = computed(() => {
    if (selectedDescribed.value) {
      const render = library.describedRender.value;
      return render?.id === selectedId.value ? render : null;
    }
    const made = builtOn.value;
    if (made.bar !== barAudio.value || !made.ids.has(selectedId.value)) return null;
    return built.value.find((fill) => fill.id === selectedId.value) ?? null;
  });
  const readyIds = computed(() => new Set(built.value.map((fill) => fill.id)));

  const phrase = computed<CurrentPhrase | null>(() => {
    const bar = barAudio.value;
    const fill = selectedBuilt.value;
    if (!bar || !fill) return null;
    const audio = assemblePhrase(bar, fill.final, fill.phrase);
    return { fill, render: fill.phrase, audio, totalSec: fill.phrase.totalSec };
  });
  const phraseWave = computed<WaveSummary | null>(() => {
    const current = phrase.value;
    return current ? summarizeWave(current.audio, PHRASE_WAVE_COLUMNS, current.totalSec) : null;
  });

  /** The selected fill's style (the first built-in fill when the id names none). */
  const selectedStyle = computed<FillSpec>(
    () => selectedDescribed.value?.style ?? findBuiltInFill(selectedId.value) ?? builtInFills[0],
  );
  /** The hovered pad's fill, else the selected one: the status line's fill. */
  const lineStyle = computed<FillSpec>(() => {
    const hovered = hoveredId.value;
    const style =
      hovered &&
      (findDescribed(library.session.value, library.saved.value, hovered)?.style ??
        findBuiltInFill(hovered));
    return style || selectedStyle.value;
  });
  /**
   * The level lane's gain of phrase time while the lane plays (a lane exists and Read is on),
   * else null: exports are shaped by it. The output section keeps it up to date.
   */
  const levelGain = signal<GainAtTime | null>(null);

  // Screen furniture.
  const duck = signal(true);
  const fileDragOver = signal(false);
  /** Which tempo field is open: the play-at tempo, the loop's own, or none. */
  const tempoEditor = signal<"playAt" | "loop" | null>(null);

  return {
    hostBpm,
    hostPlaying,
    loop,
    loading,
    error,
    saveError,
    exportSettings,
    rateSetting,
    loopBpm,
    loopBpmEstimated,
    playAtBpm,
    followHost,
    stretchResult,
    stretchProgress,
    ratio,
    tempo,
    live,
    working,
    gridTempo,
    stretching,
    barSec,
    bars,
    barChoice,
    chosenBar,
    barAudio,
    analysis,
    built,
    builtOn,
    building,
    selectedId,
    hoveredId,
    library,
    selectedDescribed,
    selectedBuilt,
    readyIds,
    phrase,
    phraseWave,
    selectedStyle,
    lineStyle,
    levelGain,
    duck,
    fileDragOver,
    tempoEditor,
  };
}

export type ScreenStore = ReturnType<typeof createScreenStore>;
