/**
 * The fill pack: every built-in fill of the current loop and bar, then My Fills' described
 * fills, exported with the current settings into one folder. With the native side the folder is
 * made once ("exportPackOpen", in Downloads or under a folder picked in the native dialog,
 * answered by `zkPackOpened`) and each file goes over the bridge whole in its own request
 * ("exportPackFile", answered by `zkPackWritten`), so no request carries more than one file and
 * no file on disk is ever half-written. In a plain browser the pack downloads as one ZIP archive.
 *
 * The pack is built in slices (render, phrase, the WAV's frames, its base64 or CRC a piece at a
 * time), the page getting a turn whenever the work since its last one has taken
 * `PACK_SLICE_MS`, so no task holds the page for long; the next file is built while the native
 * side writes the one before. It runs on a
 * snapshot of the loop, bar and settings taken when it starts, and leaves the current export
 * (and so the strip's file name) alone. Cancel stops after the file being written; a failed
 * file stops the pack. Either way the files already written stay and the status line says how
 * many.
 */
import { signal } from "@preact/signals";
import type { AudioData } from "../../engine/core/audioData.ts";
import type { BarAnalysis } from "../../engine/core/hit.ts";
import {
  buildExportFile,
  exportWavAudio,
  type ExportChoices,
  type ExportFile,
} from "../../engine/export/exportFile.ts";
import type { GainAtTime } from "../../engine/export/exportMidi.ts";
import { base64Sliced, writeWavSliced } from "../../engine/export/slicedEncode.ts";
import { crc32Sliced, ZipWriter } from "../../engine/export/zipWriter.ts";
import { builtInPadOrder } from "../library/padGroups.ts";
import { assemblePhrase } from "../../engine/render/assemblePhrase.ts";
import { buildFill } from "../../engine/render/buildFills.ts";
import type { BuiltFill } from "../../engine/render/fillTypes.ts";
import { makeRenderShare, type RenderShare } from "../../engine/render/renderShare.ts";
import { juceBackend, onNative, sendToNative } from "../bridge/bridge.ts";
import type { ScreenStore } from "../store/screenStore.ts";
import { downloadInBrowser, type ExportController } from "./exportController.ts";
import {
  PACK_NOTES_NAME,
  packEntries,
  packFolderName,
  packNotes,
  type PackEntry,
  type PackFacts,
} from "./packContents.ts";

/** How long the native side may take to make the folder or write one file. */
export const PACK_ANSWER_TIMEOUT_MS = 30_000;
/** How long the status line keeps the pack's last word. */
export const PACK_MESSAGE_MS = 12_000;

/**
 * Milliseconds of pack work after which the page gets a turn. A task runs at most this long
 * plus one slice (the longest, a fill's render or phrase, takes a few milliseconds).
 */
export const PACK_SLICE_MS = 8;

/** The pack's progress while it runs: files finished and files in all. */
export interface PackProgress {
  readonly done: number;
  readonly total: number;
}

/** The pack's last word for the status line. */
export interface PackMessage {
  readonly text: string;
  readonly warning: boolean;
}

/** `zkPackOpened`: the folder made for a pack, or why not. */
interface OpenedRecord {
  readonly packId?: unknown;
  readonly ok?: unknown;
  readonly path?: unknown;
  readonly error?: unknown;
}

/** `zkPackWritten`: one file of a pack written, or not. */
interface WrittenRecord {
  readonly packId?: unknown;
  readonly filename?: unknown;
  readonly ok?: unknown;
}

/** Everything a pack is made from, taken when it starts. */
interface PackSnapshot {
  readonly bar: AudioData;
  readonly analysis: BarAnalysis;
  readonly loopName: string | null;
  readonly built: ReadonlyMap<string, BuiltFill>;
  /** Parts shared by the pack's renders of this bar. */
  readonly share: RenderShare;
  readonly choices: ExportChoices;
  readonly gainAt: GainAtTime | null;
  readonly entries: readonly PackEntry[];
  readonly facts: PackFacts;
}

/** How one run ended. */
type RunEnd = { kind: "done" } | { kind: "cancelled" } | { kind: "failed"; name: string };

/**
 * Gives the page a turn: resolves in a task of its own, after what is already queued (input,
 * timers, the bridge's answers). A message, not a zero-delay timer: timers that follow each other
 * are held back 4 ms apiece, which over a pack's thousand turns would add seconds.
 */
function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/** Paces one pack's work: a turn for the page once `PACK_SLICE_MS` of work has gone by. */
class Pace {
  private since = performance.now();

  /** Gives the page a turn when the work since the last one has taken `PACK_SLICE_MS`. */
  async turn(): Promise<void> {
    if (performance.now() - this.since < PACK_SLICE_MS) return;
    await nextTask();
    this.since = performance.now();
  }

  /** Runs a sliced piece of work (see slicedEncode.ts) to its end, pacing between slices. */
  async run<T>(work: Generator<void, T>): Promise<T> {
    for (;;) {
      const step = work.next();
      if (step.done) return step.value;
      await this.turn();
    }
  }
}

function newPackId(): string {
  return Math.random().toString(36).slice(2, 10) + Date.now().toString(36);
}

/** Answers the first record of `eventId` that `matches`, or null after `timeoutMs`. */
function nextAnswer<R>(
  eventId: string,
  matches: (record: R) => boolean,
  timeoutMs: number | null,
): { answer: Promise<R | null>; stop: () => void } {
  let stop: () => void = () => undefined;
  const answer = new Promise<R | null>((resolve) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const finish = (record: R | null) => {
      clearTimeout(timer);
      remove();
      resolve(record);
    };
    const remove = onNative(eventId, (record) => {
      if (record && typeof record === "object" && matches(record as R)) finish(record as R);
    });
    if (timeoutMs !== null) timer = setTimeout(() => finish(null), timeoutMs);
    stop = () => finish(null);
  });
  return { answer, stop };
}

export class PackExport {
  /** Set while a pack is being made. */
  readonly progress = signal<PackProgress | null>(null);
  /** The last pack's outcome, for the status line; cleared after `PACK_MESSAGE_MS`. */
  readonly message = signal<PackMessage | null>(null);

  private cancelled = false;
  /** Ends the wait for the folder (a dialog may stay open indefinitely). */
  private stopWaiting: (() => void) | null = null;
  private messageTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly store: ScreenStore,
    private readonly exports: ExportController,
  ) {}

  /** Whether a pack can start: a phrase on a built library, and no pack running. */
  canStart(): boolean {
    const { store } = this;
    return (
      this.progress.value === null &&
      store.phrase.value !== null &&
      store.analysis.value !== null &&
      !store.building.value
    );
  }

  /** Whether a picked folder can be asked for (only the native side has the dialog). */
  canPick(): boolean {
    return juceBackend() !== null;
  }

  /**
   * Makes the pack: into Downloads (`pick` false) or under a folder the user picks, through the
   * native side; as a ZIP download without it. Resolves when the pack has ended.
   */
  async start(pick = false): Promise<void> {
    const snapshot = this.snapshot();
    if (!snapshot || this.progress.peek() !== null) return;
    this.cancelled = false;
    clearTimeout(this.messageTimer);
    this.message.value = null;
    // The notes file is one more file to write.
    this.progress.value = { done: 0, total: snapshot.entries.length + 1 };
    try {
      if (juceBackend()) await this.toNative(snapshot, pick);
      else await this.toZip(snapshot);
    } catch (error) {
      console.error("making the pack failed:", error);
      this.say("Couldn't make the pack.", true);
    } finally {
      this.progress.value = null;
      this.stopWaiting = null;
    }
  }

  /** Stops the pack after the file being written; the files written so far stay. */
  cancel(): void {
    if (this.progress.peek() === null) return;
    this.cancelled = true;
    // While the folder is being asked for, the wait ends at once.
    this.stopWaiting?.();
  }

  private snapshot(): PackSnapshot | null {
    const { store } = this;
    const bar = store.barAudio.peek();
    const analysis = store.analysis.peek();
    if (!bar || !analysis || !store.phrase.peek() || store.building.peek()) return null;
    const settings = store.exportSettings.peek();
    const map = this.exports.map();
    const loopName = store.loop.peek()?.name ?? null;
    const described = store.library.saved.peek().map((fill) => fill.style);
    const entries = packEntries(
      loopName,
      builtInPadOrder(),
      described,
      settings.scope,
      settings.format,
    );
    const gainAt = store.levelGain.peek();
    return {
      bar,
      analysis,
      loopName,
      built: new Map(store.built.peek().map((fill) => [fill.id, fill])),
      share: makeRenderShare(),
      choices: { format: settings.format, scope: settings.scope, bitDepth: settings.bitDepth, map },
      gainAt,
      entries,
      facts: {
        loopName,
        bpm: store.tempo.peek(),
        bar: store.chosenBar.peek() + 1,
        bars: Math.max(1, store.bars.peek()),
        format: settings.format,
        scope: settings.scope,
        rateHz: bar.sampleRate,
        bitDepth: settings.bitDepth,
        mapLabel: map.label,
        levelLane: gainAt !== null,
      },
    };
  }

  /**
   * One fill's file, exactly as the single export of that fill would be, built over several
   * tasks (plan, render, phrase, file) so that no task holds the page for long; null when it
   * cannot be built (a WAV too long for its format). The render is the pack's own: the fills
   * shown on the pads keep no audio of it.
   */
  private async fileOf(
    snapshot: PackSnapshot,
    entry: PackEntry,
    pace: Pace,
  ): Promise<ExportFile | null> {
    try {
      const { bar, analysis, choices } = snapshot;
      if (choices.format === "midi") {
        // MIDI needs only the plan, which the pads' fills already have.
        const shown = entry.described ? undefined : snapshot.built.get(entry.style.id);
        const fill = shown ?? buildFill(bar, analysis, entry.style, snapshot.share);
        const source = {
          render: fill.phrase,
          final: fill.final,
          phraseAudio: null,
          analysis,
          loopName: snapshot.loopName,
          fillLabel: entry.style.label,
          gainAt: snapshot.gainAt,
        };
        const file = buildExportFile(source, choices);
        return file && { ...file, name: entry.fileName };
      }
      // WAV: what `buildExportFile` does, a slice at a time.
      const fill = buildFill(bar, analysis, entry.style, snapshot.share);
      await pace.turn();
      fill.final.getChannelData(0);
      await pace.turn();
      // A fill-only file is cut from the final pass alone: no phrase is assembled for it.
      const phraseAudio =
        choices.scope === "phrase" ? assemblePhrase(bar, fill.final, fill.phrase) : fill.final;
      await pace.turn();
      const audio = exportWavAudio(
        { render: fill.phrase, final: fill.final, phraseAudio, gainAt: snapshot.gainAt },
        choices.scope,
      );
      if (!audio) return null;
      await pace.turn();
      const bytes = await pace.run(writeWavSliced(audio, choices.bitDepth));
      return { name: entry.fileName, bytes, type: "audio/wav" };
    } catch (error) {
      console.error(`building ${entry.fileName} failed:`, error);
      return null;
    }
  }

  /** The files in order, each fill then the notes: its name and file. */
  private async *files(
    snapshot: PackSnapshot,
    pace: Pace,
  ): AsyncGenerator<{ name: string; file: ExportFile | null }> {
    for (const entry of snapshot.entries)
      yield { name: entry.fileName, file: await this.fileOf(snapshot, entry, pace) };
    const notes = packNotes(snapshot.facts, snapshot.entries);
    yield {
      name: PACK_NOTES_NAME,
      file: { name: PACK_NOTES_NAME, bytes: new TextEncoder().encode(notes), type: "text/plain" },
    };
  }

  private async toNative(snapshot: PackSnapshot, pick: boolean): Promise<void> {
    const packId = newPackId();
    const opening = nextAnswer<OpenedRecord>(
      "zkPackOpened",
      (record) => record.packId === packId,
      pick ? null : PACK_ANSWER_TIMEOUT_MS,
    );
    this.stopWaiting = opening.stop;
    sendToNative({
      type: "exportPackOpen",
      packId,
      name: packFolderName(snapshot.loopName),
      pick,
    });
    const opened = await opening.answer;
    this.stopWaiting = null;
    if (this.cancelled || opened?.error === "cancelled") return this.say("Pack cancelled.", false);
    if (opened?.ok !== true || typeof opened.path !== "string")
      return this.say("Couldn't make the pack folder.", true);
    const folder = opened.path;

    let written = 0;
    let inFlight: { name: string; answer: Promise<WrittenRecord | null> } | null = null;
    const settle = async (): Promise<boolean> => {
      if (!inFlight) return true;
      const { name, answer } = inFlight;
      inFlight = null;
      if ((await answer)?.ok !== true) {
        end = { kind: "failed", name };
        return false;
      }
      written++;
      this.progress.value = { done: written, total: this.progress.peek()?.total ?? written };
      return true;
    };
    let end: RunEnd = { kind: "done" };
    const pace = new Pace();
    for await (const { name, file } of this.files(snapshot, pace)) {
      if (!file) {
        end = { kind: "failed", name };
        break;
      }
      // The file before this one is written while this one was built.
      if (!(await settle())) break;
      if (this.cancelled) {
        end = { kind: "cancelled" };
        break;
      }
      const writing = nextAnswer<WrittenRecord>(
        "zkPackWritten",
        (record) => record.packId === packId && record.filename === file.name,
        PACK_ANSWER_TIMEOUT_MS,
      );
      const base64 = await pace.run(base64Sliced(file.bytes));
      await pace.turn();
      sendToNative({ type: "exportPackFile", packId, filename: file.name, base64 });
      inFlight = { name: file.name, answer: writing.answer };
      await pace.turn();
    }
    if (end.kind === "done" && !(await settle())) end = { kind: "failed", name: PACK_NOTES_NAME };
    // A cancelled or failed pack still counts the file that was on its way.
    if (end.kind !== "done") await settle();
    this.report(end, written, snapshot.entries.length, folder);
  }

  private async toZip(snapshot: PackSnapshot): Promise<void> {
    const zip = new ZipWriter();
    const pace = new Pace();
    for await (const { file } of this.files(snapshot, pace)) {
      if (this.cancelled) return this.say("Pack cancelled.", false);
      if (!file) return this.say("Couldn't make the pack.", true);
      const crc = await pace.run(crc32Sliced(file.bytes));
      zip.add(`${packFolderName(snapshot.loopName)}/${file.name}`, file.bytes, crc);
      this.progress.value = { done: zip.count, total: this.progress.peek()?.total ?? zip.count };
      await pace.turn();
    }
    const parts = zip.finish();
    const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
      await pace.turn();
    }
    const name = `${packFolderName(snapshot.loopName)}.zip`;
    downloadInBrowser({ name, bytes, type: "application/zip" });
    this.say(`Pack downloaded as ${name} (${zip.count} files).`, false);
  }

  private report(end: RunEnd, written: number, fills: number, folder: string): void {
    // The notes file is counted apart from the fills.
    const fillsWritten = Math.min(written, fills);
    if (end.kind === "done") return this.say(`Pack of ${fills} fills saved in ${folder}`, false);
    const saved = `${fillsWritten} of ${fills} fills saved in ${folder}`;
    if (end.kind === "cancelled") return this.say(`Pack cancelled: ${saved}`, false);
    this.say(`Couldn't write ${end.name}: ${saved}`, true);
  }

  private say(text: string, warning: boolean): void {
    this.message.value = { text, warning };
    clearTimeout(this.messageTimer);
    this.messageTimer = setTimeout(() => {
      this.message.value = null;
    }, PACK_MESSAGE_MS);
  }
}

const packs = new WeakMap<object, PackExport>();

/** The pack of a screen (one per screen controller), made when first asked for. */
export function packExportFor(controller: {
  readonly store: ScreenStore;
  readonly exports: ExportController;
}): PackExport {
  let pack = packs.get(controller);
  if (!pack) {
    pack = new PackExport(controller.store, controller.exports);
    packs.set(controller, pack);
  }
  return pack;
}
