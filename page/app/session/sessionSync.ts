/**
 * Sending the session to the native side, which keeps it in the host's project: the record as
 * JSON text ("uiState") whenever it changes, at most once per `UI_STATE_INTERVAL_MS` and once
 * more when the page is hidden or left; and the loop, once per new loop: a starter by its name
 * ("sourceAudio" with "demo"), any other loop's bytes through the chunked upload, a chunk per
 * turn so the page stays responsive.
 *
 * Nothing is sent before the native side has answered the page's "ready" with its offer
 * ("zkRestore"), nor while a restore runs, so the stored record is never overwritten early. A
 * record is never sent for a loop whose bytes are still on their way: the native side drops an
 * unfinished upload when the window closes and keeps the loop before it, so the record it keeps
 * must stay that loop's until the new loop's last chunk is sent (the record follows at once).
 */
import { computed, effect, signal } from "@preact/signals";
import { bytesToBase64 } from "../../engine/core/base64.ts";
import type { AudioData } from "../../engine/core/audioData.ts";
import { writeWav } from "../../engine/export/wavWriter.ts";
import type { LoadedLoop } from "../../engine/intake/loopLoader.ts";
import { LIBRARY_LOOP_ID_BASE } from "../../engine/intake/loopSource.ts";
import { juceBackend, sendToNative, type ToNativeMessage } from "../bridge/bridge.ts";
import type { ScreenController } from "../screen/screenController.ts";
import { buildSessionRecord, serializeSessionRecord, type SessionInputs } from "./sessionRecord.ts";

export const UI_STATE_INTERVAL_MS = 500;
/**
 * The most loop bytes kept in the project. Hosts keep a plugin's state in the project file and
 * copy it whole on every save and undo step; 32 MB is a three-minute stereo loop as 24-bit
 * 48 kHz WAV, far beyond any loop, while keeping saves quick in every host.
 */
export const STORED_LOOP_CAP_BYTES = 32 * 1024 * 1024;
/** Raw bytes per chunk: a multiple of 3, so every chunk is base64 text of its own. */
export const UPLOAD_CHUNK_BYTES = 3 * 64 * 1024;
export const LOOP_TOO_LONG = "couldn't keep this loop in the project: it is too long";

/** The page's state as the record reads it. */
export function sessionInputs(controller: ScreenController): SessionInputs {
  const { store, output } = controller;
  const loop = store.loop.value;
  const described = store.selectedDescribed.value;
  return {
    sourceId: loop?.origin.kind === "source" ? loop.origin.id : null,
    loop: loop && { name: loop.name, fromFile: loop.origin.kind === "file" },
    loopBpm: store.loopBpm.value,
    loopBpmEstimated: store.loopBpmEstimated.value,
    playAtBpm: store.playAtBpm.value,
    followHost: store.followHost.value,
    bar: store.chosenBar.value,
    selectedId: store.selectedId.value,
    described: described && {
      fill: described,
      saved: store.library.saved.value.some((fill) => fill.id === described.id),
    },
    libraryPage: store.library.page.value,
    outputPosition: output.position.value,
    lane: output.lane.value,
    laneRead: output.read.value,
    muteTrack: store.duck.value,
  };
}

/** What identifies a loop across re-decodes: a file's kept bytes, else its source id. */
function loopKey(loop: LoadedLoop): unknown {
  return loop.kept?.bytes ?? (loop.origin.kind === "source" ? loop.origin.id : loop);
}

/** The bytes to keep for `loop`, within the cap, or null when even the working copy is over it. */
export function storedLoopBytes(
  loop: LoadedLoop,
  original: Uint8Array | null,
  cap = STORED_LOOP_CAP_BYTES,
): Uint8Array | null {
  if (original && original.length > 0 && original.length <= cap) return original;
  return encodeWorking(loop.audio, cap);
}

/** The depths a working loop is stored at, finest first: float keeps its samples exactly. */
const STORED_DEPTHS = [32, 24, 16] as const;

/**
 * The working loop as WAV at the working rate, at the finest depth within `cap` (32-bit float
 * keeps a capture's samples as they were, so it comes back the same loop; a take's 60 s at
 * 48 kHz stereo is 23 MB), or null when even 16-bit is over it.
 */
function encodeWorking(audio: AudioData, cap: number): Uint8Array | null {
  const channels = Math.min(2, audio.numberOfChannels);
  const depth = STORED_DEPTHS.find((bits) => 58 + (audio.length * channels * bits) / 8 <= cap);
  return depth === undefined ? null : writeWav(audio, depth);
}

export interface SyncTimers {
  readonly now: () => number;
  readonly setTimeout: (run: () => void, ms: number) => unknown;
  readonly clearTimeout: (handle: unknown) => void;
}

const browserTimers: SyncTimers = {
  now: () => performance.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Starts the sending (with the bridge only); answers the function that stops it. */
export function startSessionSync(
  controller: ScreenController,
  send: (message: ToNativeMessage) => void = sendToNative,
  timers: SyncTimers = browserTimers,
): () => void {
  if (!juceBackend()) return () => undefined;
  const { store, page } = controller;
  const { shell } = page;
  const text = computed(() =>
    serializeSessionRecord(buildSessionRecord(sessionInputs(controller))),
  );
  /** The current loop is kept on the native side (no upload of it is under way). */
  const loopKept = signal(true);
  /** Sending is allowed: the offer is answered, no restore runs, a loop is loaded and kept. */
  const open = computed(
    () =>
      shell.sessionOffered.value &&
      shell.restore.value === null &&
      store.loop.value !== null &&
      loopKept.value,
  );
  const stops: (() => void)[] = [];

  // ---- The record ----
  let lastSent = "";
  let lastTime = -Infinity;
  let timer: unknown = null;
  const flush = () => {
    if (timer !== null) timers.clearTimeout(timer);
    timer = null;
    if (!open.peek()) return;
    const json = text.peek();
    if (json === lastSent) return;
    lastSent = json;
    lastTime = timers.now();
    send({ type: "uiState", json });
  };
  stops.push(
    effect(() => {
      const json = text.value;
      if (!open.value || json === lastSent || timer !== null) return;
      const wait = Math.max(0, lastTime + UI_STATE_INTERVAL_MS - timers.now());
      timer = timers.setTimeout(flush, wait);
    }),
  );
  const onHide = () => {
    if (document.visibilityState === "hidden") flush();
  };
  window.addEventListener("pagehide", flush);
  document.addEventListener("visibilitychange", onHide);
  stops.push(() => {
    window.removeEventListener("pagehide", flush);
    document.removeEventListener("visibilitychange", onHide);
    if (timer !== null) timers.clearTimeout(timer);
  });

  // ---- The loop ----
  let lastKey: unknown = null;
  let upload = 0;
  let warnedTooLong: unknown = null;
  const sendChunks = (id: string, bytes: Uint8Array, offset: number, run: number) => {
    if (run !== upload) return;
    if (offset >= bytes.length) {
      send({ type: "sourceAudioEnd", id });
      loopKept.value = true;
      flush();
      return;
    }
    const end = Math.min(bytes.length, offset + UPLOAD_CHUNK_BYTES);
    send({ type: "sourceAudioChunk", id, data: bytesToBase64(bytes.subarray(offset, end)) });
    timers.setTimeout(() => sendChunks(id, bytes, end, run), 0);
  };
  stops.push(
    effect(() => {
      const loop = store.loop.value;
      const restore = shell.restore.value;
      if (!shell.sessionOffered.value || !loop) return;
      // The restored loop is the one already kept: mark it as sent.
      if (restore !== null) {
        if (restore.phase !== "failed") lastKey = loopKey(loop);
        return;
      }
      const key = loopKey(loop);
      if (key === lastKey) return;
      lastKey = key;
      const run = ++upload;
      loopKept.value = true;
      const origin = loop.origin;
      const name = loop.name;
      const bpm = store.loopBpm.peek();
      if (origin.kind === "source" && origin.id < 0) {
        send({ type: "sourceAudio", demo: true, wavBase64: "", name, bpm });
        return;
      }
      const source = shell.loopSource.peek();
      const libraryBytes =
        origin.kind === "source" &&
        origin.id >= LIBRARY_LOOP_ID_BASE &&
        source?.id === origin.id &&
        source.data instanceof ArrayBuffer
          ? new Uint8Array(source.data)
          : null;
      const bytes = storedLoopBytes(loop, loop.kept?.bytes ?? libraryBytes);
      if (!bytes) {
        // Nothing kept: the project then reopens without this loop rather than on another.
        send({ type: "sourceAudio", demo: false, wavBase64: "", name, bpm });
        if (warnedTooLong !== key) shell.status.value = LOOP_TOO_LONG;
        warnedTooLong = key;
        return;
      }
      const id = `${Date.now().toString(36)}-${run}`;
      loopKept.value = false;
      send({ type: "sourceAudioBegin", id, name, bpm });
      sendChunks(id, bytes, 0, run);
    }),
  );
  return () => {
    for (const stop of stops.splice(0)) stop();
    upload++;
  };
}
