/**
 * Restoring the session the native side keeps in the host's project ("zkRestore"): the loop
 * first (a starter by its name, any other loop from the stored bytes, "restore.wav"), then the
 * screen's state in the order it needs (the loop tempo and its fix, the play-at tempo, the fill,
 * the library page, the output level and lane, the Mute-track switch, and the bar once the
 * working buffer at the restored tempo exists). Until it completes nothing is sent that would overwrite the stored
 * record. A stored loop that cannot be decoded falls back to the first starter, and the stored
 * record is left alone until the producer loads another loop.
 *
 * A loop comes back as what it was: a dropped file as a file, a Korvex loop or a capture handed
 * over as a loop of that origin (so it is labelled and kept as such), decoded as it was at its
 * first load.
 */
import { batch, effect } from "@preact/signals";
import type { AudioData } from "../../engine/core/audioData.ts";
import { decodeLoop, decodeResource } from "../../engine/intake/decodeLoop.ts";
import { LIBRARY_LOOP_ID_BASE, starterLoopId } from "../../engine/intake/loopSource.ts";
import { workingRate, type RateSetting } from "../../engine/intake/sourceRate.ts";
import { findBuiltInFill } from "../../engine/library/builtInFills.ts";
import { webAudioPlatform } from "../../engine/platform/webAudioPlatform.ts";
import type { DescribedFill } from "../../engine/render/fillTypes.ts";
import { LANE_SLOTS } from "../automation/levelLane.ts";
import type { ScreenController } from "../screen/screenController.ts";
import { MY_FILLS_PAGE } from "../store/libraryState.ts";
import type { PageStore } from "../store/pageStore.ts";
import { DEFAULT_SESSION_RECORD, parseSessionRecord, type SessionRecord } from "./sessionRecord.ts";

/** The native resource holding the stored loop's bytes. */
export const RESTORE_URL = "restore.wav";

/** Said once the fallback starter has loaded. */
export const RESTORE_FAILED = "couldn't read the loop kept in the project — back to a starter";

/** The ids a restored Korvex loop and a restored capture are handed over with: never another's. */
export const RESTORED_KORVEX_ID = LIBRARY_LOOP_ID_BASE;
export const RESTORED_CAPTURE_ID = 0;

/**
 * A restore in progress. "loop": the loop is loading (a starter's by the shell, any other from
 * the stored bytes); "screen": it is loaded and the screen's state is to be applied; "bar": the
 * bar waits for the working buffer; "failed": the stored loop could not be read, and the stored
 * record stays as it is until another loop loads.
 */
export interface SessionRestore {
  readonly record: SessionRecord;
  readonly phase: "loop" | "screen" | "bar" | "failed";
  /** The id the loop comes back with when handed over (starter, Korvex loop, capture); null for a file. */
  readonly sourceId: number | null;
}

const FIRST_PAGE = 1;

/** The fields that belong to the record's own loop (they mean nothing on another one). */
const LOOP_FIELDS = {
  loopBpm: DEFAULT_SESSION_RECORD.loopBpm,
  loopBpmFixed: DEFAULT_SESSION_RECORD.loopBpmFixed,
  bar: DEFAULT_SESSION_RECORD.bar,
} as const;

/**
 * The record of a "zkRestore" offer to restore, or null when it offers none. The record and the
 * kept loop are sent apart, so the window may close between them: when the record names another
 * loop than the one kept (by kind and name), the kept loop comes back as a file with the record's
 * loop-free fields only. A record whose loop cannot be read takes the kept one by its name.
 */
export function readRestoreOffer(offer: unknown): SessionRecord | null {
  if (typeof offer !== "object" || offer === null) return null;
  const { restore, uiState, name, demo } = offer as Record<string, unknown>;
  if (restore !== true) return null;
  const record = parseSessionRecord(typeof uiState === "string" ? uiState : "");
  if (typeof name !== "string" || name.length === 0) return record;
  const kept = { kind: demo === true ? "starter" : "file", name } as const;
  if (!record.loop) return { ...record, loop: kept };
  const sameLoop =
    record.loop.name === name && (record.loop.kind === "starter") === (demo === true);
  return sameLoop ? record : { ...record, ...LOOP_FIELDS, loop: kept };
}

/** Whether the shell's own starter loads are held back (a stored non-starter loop is restored). */
export function holdsStarterLoads(restore: SessionRestore | null): boolean {
  return restore !== null && restore.phase !== "failed" && restore.record.loop?.kind !== "starter";
}

/**
 * Whether a restore is under way (not failed): the voice is then handed no phrase, so the first
 * phrase after the offer is the restored one, not the loop's before its tempo, bar and fill.
 */
export function restoreRunning(restore: SessionRestore | null): boolean {
  return restore !== null && restore.phase !== "failed";
}

/** The id a restored loop of this kind is handed over with; null for a file (or no loop). */
function restoredSourceId(record: SessionRecord): number | null {
  const kind = record.loop?.kind;
  if (kind === "korvex") return RESTORED_KORVEX_ID;
  if (kind === "capture") return RESTORED_CAPTURE_ID;
  return null;
}

export interface ShellRestoreDeps {
  readonly store: PageStore;
  /** The starters' names in working order. */
  readonly starterNames: readonly string[];
  /** Loads the starter at a working-order position (the shell's loader). */
  readonly loadStarter: (position: number) => Promise<void>;
}

/**
 * The shell's answer to an offer: records the restore and, for a starter, loads it. A starter
 * the page no longer has is replaced by the first one. Answers nothing; the screen does the rest.
 */
export async function beginRestore(offer: unknown, deps: ShellRestoreDeps): Promise<void> {
  const record = readRestoreOffer(offer);
  if (!record) return;
  const { shell } = deps.store;
  const loop = record.loop;
  if (loop?.kind !== "starter") {
    shell.restore.value = { record, phase: "loop", sourceId: restoredSourceId(record) };
    return;
  }
  const position = Math.max(0, deps.starterNames.indexOf(loop.name));
  const sourceId = starterLoopId(position);
  shell.restore.value = { record, phase: "loop", sourceId };
  await deps.loadStarter(position);
  // The starter could not be loaded: nothing to restore onto; leave the stored record alone.
  if (shell.loopSource.peek()?.id !== sourceId && shell.restore.peek()?.record === record)
    shell.restore.value = { record, phase: "failed", sourceId };
}

/** Applies the record's screen state on the loaded loop (not the bar: it waits for the buffer). */
function applyScreenState(controller: ScreenController, record: SessionRecord): void {
  const { store, output } = controller;
  const { library } = store;
  batch(() => {
    if (record.loopBpm !== null && record.loopBpmFixed) {
      store.loopBpm.value = record.loopBpm;
      store.loopBpmEstimated.value = false;
    }
    store.followHost.value = record.followHost;
    if (!record.followHost) store.playAtBpm.value = record.playAtBpm;
    const fill = record.fill;
    if (fill?.kind === "builtIn" && findBuiltInFill(fill.id)) store.selectedId.value = fill.id;
    // One of My Fills that this page's My Fills no longer holds comes back as a described fill.
    const whole: DescribedFill | null =
      fill?.kind === "described"
        ? fill.fill
        : fill?.kind === "myFills"
          ? (fill.fill ?? null)
          : null;
    const known = [...library.session.peek(), ...library.saved.peek()];
    const held = fill?.kind === "myFills" && library.saved.peek().some((f) => f.id === fill.id);
    if (held) store.selectedId.value = fill.id;
    else if (whole) {
      if (!known.some((f) => f.id === whole.id))
        library.session.value = [...library.session.peek(), whole];
      store.selectedId.value = whole.id;
    }
    // My Fills shows no fills of this session: one that came back as such shows on the first page.
    const unheld = fill?.kind === "myFills" && !held && whole !== null;
    library.page.value =
      unheld && record.libraryPage === MY_FILLS_PAGE ? FIRST_PAGE : record.libraryPage;
    if (record.outputPosition !== null) output.setPosition(record.outputPosition);
    output.lane.value = record.lane?.length === LANE_SLOTS ? record.lane : null;
    output.read.value = record.laneRead;
    if (record.muteTrack !== null && record.muteTrack !== store.duck.peek())
      controller.toggleDuck();
  });
}

/**
 * A stored Korvex loop or capture decoded as at its first load: a Korvex loop's file at the
 * working rate, a capture (kept as the working loop) at the rate takes are decoded at.
 */
function decodeAsFirstLoaded(
  record: SessionRecord,
  bytes: ArrayBuffer,
  setting: RateSetting,
): Promise<AudioData> {
  if (record.loop?.kind === "capture") return decodeResource(webAudioPlatform, bytes);
  return decodeLoop(webAudioPlatform, bytes, workingRate(setting, null));
}

/**
 * The screen's part of restores, as effects: loads a stored non-starter loop, applies the state
 * once the loop is the screen's, sets the bar once its working buffer exists, and ends the
 * restore. A failed restore (the shell then loads the first starter) ends when a loop other than
 * the fallback loads. `fetchBytes` fetches a native resource.
 */
export function watchRestores(
  controller: ScreenController,
  fetchBytes: (url: string) => Promise<ArrayBuffer>,
): () => void {
  const { page, store } = controller;
  const { shell } = page;
  let loading: SessionRecord | null = null;
  const end = (restore: SessionRestore) => {
    if (shell.restore.peek() === restore) shell.restore.value = null;
  };
  const fail = (restore: SessionRestore) => {
    if (shell.restore.peek() !== restore) return;
    shell.restore.value = { ...restore, phase: "failed" };
  };
  const loadStored = async (restore: SessionRestore) => {
    const name = restore.record.loop?.name ?? RESTORE_URL;
    try {
      const bytes = await fetchBytes(RESTORE_URL);
      if (restore.sourceId !== null) {
        const audio = await decodeAsFirstLoaded(restore.record, bytes, store.rateSetting.peek());
        // Handed over as it was at its first load; the effect below waits for it on the screen.
        if (shell.restore.peek() === restore)
          shell.loopSource.value = {
            id: restore.sourceId,
            name,
            data: audio,
            bpm: restore.record.loopBpm,
          };
        return;
      }
      const outcome = await controller.loadRestoredFile(new File([bytes], name));
      if (outcome === "failed") fail(restore);
      // A later load took over: the restore ends with the producer's own choice.
      else if (outcome === "stale") end(restore);
      else if (shell.restore.peek() === restore)
        shell.restore.value = { ...restore, phase: "screen" };
    } catch (error) {
      console.warn("the stored loop could not be read:", error);
      fail(restore);
    }
  };
  return effect(() => {
    const restore = shell.restore.value;
    const loop = store.loop.value;
    const working = store.working.value;
    if (!restore) return;
    if (restore.phase === "failed") {
      // The fallback is the first starter; any other loop the producer loads ends the hold.
      const origin = loop?.origin;
      if (loop && !(origin?.kind === "source" && origin.id === starterLoopId(0))) end(restore);
      return;
    }
    if (restore.phase === "loop") {
      if (restore.record.loop?.kind !== "starter" && loading !== restore.record) {
        loading = restore.record;
        void loadStored(restore);
      }
      const origin = loop?.origin;
      if (restore.sourceId === null || origin?.kind !== "source" || origin.id !== restore.sourceId)
        return;
      shell.restore.value = { ...restore, phase: "screen" };
      return;
    }
    if (restore.phase === "screen") {
      applyScreenState(controller, restore.record);
      shell.restore.value = { ...restore, phase: "bar" };
      return;
    }
    // The bar belongs to the buffer at the restored tempo: not to one still in force from before.
    if (!working || store.stretching.value) return;
    controller.setBar(restore.record.bar);
    end(restore);
  });
}
