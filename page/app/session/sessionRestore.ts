/**
 * Restoring the session the native side keeps in the host's project ("zkRestore"): the loop
 * first (a starter by its name, any other loop from the stored bytes, "restore.wav"), then the
 * screen's state in the order it needs (the loop tempo and its fix, the play-at tempo, the fill,
 * the library page, the output level and lane, the Mute-track switch, and the bar once the
 * working buffer exists). Until it completes nothing is sent that would overwrite the stored
 * record. A stored loop that cannot be decoded falls back to the first starter, and the stored
 * record is left alone until the producer loads another loop.
 */
import { batch, effect } from "@preact/signals";
import { starterLoopId } from "../../engine/intake/loopSource.ts";
import { findBuiltInFill } from "../../engine/library/builtInFills.ts";
import { LANE_SLOTS } from "../automation/levelLane.ts";
import type { ScreenController } from "../screen/screenController.ts";
import type { PageStore } from "../store/pageStore.ts";
import { parseSessionRecord, type SessionRecord } from "./sessionRecord.ts";

/** The native resource holding the stored loop's bytes. */
export const RESTORE_URL = "restore.wav";

/** Said once the fallback starter has loaded. */
export const RESTORE_FAILED = "couldn't read the loop kept in the project — back to a starter";

/**
 * A restore in progress. "loop": the loop is loading (a starter's by the shell, any other by the
 * screen); "screen": it is loaded and the screen's state is to be applied; "bar": the bar waits
 * for the working buffer; "failed": the stored loop could not be read, and the stored record
 * stays as it is until another loop loads.
 */
export interface SessionRestore {
  readonly record: SessionRecord;
  readonly phase: "loop" | "screen" | "bar" | "failed";
  /** For a starter, the id it is handed over with; null otherwise. */
  readonly starterId: number | null;
}

/** The record of a "zkRestore" offer to restore, or null when it offers none. */
export function readRestoreOffer(offer: unknown): SessionRecord | null {
  if (typeof offer !== "object" || offer === null) return null;
  const { restore, uiState, name, demo } = offer as Record<string, unknown>;
  if (restore !== true) return null;
  const record = parseSessionRecord(typeof uiState === "string" ? uiState : "");
  if (record.loop || typeof name !== "string") return record;
  // A record whose loop cannot be read: the loop the native side kept, by its name.
  return { ...record, loop: { kind: demo === true ? "starter" : "file", name } };
}

/** Whether the shell's own starter loads are held back (a stored non-starter loop is restored). */
export function holdsStarterLoads(restore: SessionRestore | null): boolean {
  return restore !== null && restore.phase !== "failed" && restore.starterId === null;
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
    shell.restore.value = { record, phase: "loop", starterId: null };
    return;
  }
  const position = Math.max(0, deps.starterNames.indexOf(loop.name));
  const starterId = starterLoopId(position);
  shell.restore.value = { record, phase: "loop", starterId };
  await deps.loadStarter(position);
  // The starter could not be loaded: nothing to restore onto; leave the stored record alone.
  if (shell.loopSource.peek()?.id !== starterId && shell.restore.peek()?.record === record)
    shell.restore.value = { record, phase: "failed", starterId };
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
    if (fill?.kind === "myFills" && library.saved.peek().some((f) => f.id === fill.id))
      store.selectedId.value = fill.id;
    if (fill?.kind === "described") {
      const known = [...library.session.peek(), ...library.saved.peek()];
      if (!known.some((f) => f.id === fill.fill.id))
        library.session.value = [...library.session.peek(), fill.fill];
      store.selectedId.value = fill.fill.id;
    }
    library.page.value = record.libraryPage;
    if (record.outputPosition !== null) output.setPosition(record.outputPosition);
    output.lane.value = record.lane?.length === LANE_SLOTS ? record.lane : null;
    output.read.value = record.laneRead;
    if (record.muteTrack !== null && record.muteTrack !== store.duck.peek())
      controller.toggleDuck();
  });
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
      if (restore.starterId === null) {
        if (loading !== restore.record) {
          loading = restore.record;
          void loadStored(restore);
        }
        return;
      }
      const origin = loop?.origin;
      if (origin?.kind !== "source" || origin.id !== restore.starterId) return;
      shell.restore.value = { ...restore, phase: "screen" };
      return;
    }
    if (restore.phase === "screen") {
      applyScreenState(controller, restore.record);
      shell.restore.value = { ...restore, phase: "bar" };
      return;
    }
    if (!working) return;
    controller.setBar(restore.record.bar);
    end(restore);
  });
}
