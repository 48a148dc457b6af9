/**
 * The page's client of the native bridge. Inside the plugin the web view provides
 * `window.__JUCE__.backend` (`emitEvent`, `addEventListener`) and the host file's inline script
 * defines the shim `window.korvexDesktop`; in a plain browser neither bridge object exists and
 * every request here is a silent no-op.
 *
 * Whether the native side is there is decided at the moment of each use (the shim's `preview`
 * and `stretch` are accessors evaluated on every read), never cached at start.
 */
import type { AudioData } from "../../engine/core/audioData.ts";
import { wavToBase64 } from "../../engine/export/wavWriter.ts";
import { wavFromBase64 } from "../../engine/intake/wavReader.ts";

/** The web view's bridge object. `addEventListener` answers a token for `removeEventListener`. */
export interface JuceBackend {
  emitEvent(eventId: string, record: unknown): void;
  addEventListener(eventId: string, handler: (record: unknown) => void): unknown;
  removeEventListener?(token: unknown): void;
}

/** The audition controls of the shim; each sends one `zkToNative` record of the named type. */
export interface KorvexPreview {
  /** "previewBuffer": load the main voice. */
  buffer(record: { base64: string; loopEndSec: number }): void;
  /** "previewPlay": start the main voice at `offsetSec`. */
  play(record: { offsetSec: number }): void;
  /** "previewArm": start at `offsetSec` on the host's next bar. */
  arm(record: { offsetSec: number }): void;
  /** "previewDuck": mute the track's own audio while previews play. */
  duck(record: { on: boolean }): void;
  /** "previewGain": linear preview gain. */
  gain(record: { gain: number }): void;
  /** "previewShot": load and start the one-shot voice at `fromSec`. */
  shot(record: { base64: string; fromSec: number }): void;
  /** "previewStop": stop both voices and disarm. */
  stop(): void;
}

/** `window.korvexDesktop`, the shim defined by the host file before any module runs. */
export interface KorvexDesktop {
  readonly version: string;
  readonly platform: string;
  startDragSample(...args: unknown[]): void;
  onDragFailed(...args: unknown[]): void;
  /** "dragExport" with the caller's record. */
  startDragMidi(record: Record<string, unknown>): void;
  /** "saveExport" with the caller's record. */
  saveMidi(record: Record<string, unknown>): void;
  /** "downloadExport": write the bytes into the Downloads folder; answered by `zkSaved`. */
  downloadFile(record: { filename: string; base64: string }): void;
  /** "stretchAudio", fire and forget; present only with the bridge. */
  readonly stretch?: (record: { reqId: string; base64: string; ratio: number }) => void;
  /** Present only with the bridge. */
  readonly preview?: KorvexPreview;
}

declare global {
  interface Window {
    korvexDesktop?: KorvexDesktop;
    __JUCE__?: { backend?: JuceBackend };
  }
}

/** The kind of a field of an outgoing record. */
export type FieldKind = "string" | "number" | "boolean";

/**
 * Every `zkToNative` record this page can send, by `type`, with its fields' kinds: the page's
 * half of the bridge contract. The native route table must handle every type here (a test reads
 * the native routes and checks both directions). Records sent through the host file's shim
 * (`korvexDesktop.preview`, `.stretch`, `.downloadFile`) are listed too: they carry these types.
 */
export const TO_NATIVE_MESSAGES = {
  ready: {},
  openExternal: { url: "string" },
  startCapture: {},
  stopCapture: {},
  exportState: { filename: "string", base64: "string" },
  hostKey: { vk: "number", up: "boolean", repeat: "boolean", alt: "boolean", right: "boolean" },
  previewBuffer: { base64: "string", loopEndSec: "number" },
  previewShot: { base64: "string", fromSec: "number" },
  previewPlay: { offsetSec: "number" },
  previewArm: { offsetSec: "number" },
  previewStop: {},
  previewDuck: { on: "boolean" },
  previewGain: { gain: "number" },
  stretchAudio: { reqId: "string", ratio: "number", base64: "string" },
  dragPaths: { id: "string" },
  readSample: { id: "string", path: "string" },
  downloadExport: { filename: "string", base64: "string" },
  uiState: { json: "string" },
  sourceAudio: { demo: "boolean", wavBase64: "string", name: "string", bpm: "number" },
  sourceAudioBegin: { id: "string", name: "string", bpm: "number" },
  sourceAudioChunk: { id: "string", data: "string" },
  sourceAudioEnd: { id: "string" },
  exportPackOpen: { packId: "string", name: "string", pick: "boolean" },
  exportPackFile: { packId: "string", filename: "string", base64: "string" },
} as const satisfies Record<string, Record<string, FieldKind>>;

export type ToNativeType = keyof typeof TO_NATIVE_MESSAGES;

/** The TypeScript type of a field kind. */
type FieldType<K extends FieldKind> = K extends "string"
  ? string
  : K extends "number"
    ? number
    : boolean;

/** Every `zkToNative` record this page sends, by `type`, as the table above describes it. */
export type ToNativeMessage = {
  [T in ToNativeType]: { type: T } & {
    -readonly [F in keyof (typeof TO_NATIVE_MESSAGES)[T]]: FieldType<
      (typeof TO_NATIVE_MESSAGES)[T][F] & FieldKind
    >;
  };
}[ToNativeType];

/** The bridge object, or null in a plain browser (or before the web view provides it). */
export function juceBackend(): JuceBackend | null {
  if (typeof window === "undefined") return null;
  const backend = window.__JUCE__?.backend;
  return backend && typeof backend.emitEvent === "function" ? backend : null;
}

/** The shim; undefined only where the host file was not loaded. */
export function korvexDesktop(): KorvexDesktop | undefined {
  return typeof window === "undefined" ? undefined : window.korvexDesktop;
}

/** The native audition controls at this moment, or undefined: the page then plays by itself. */
export function nativePreview(): KorvexPreview | undefined {
  return korvexDesktop()?.preview;
}

/** Whether the native side can mute the track's own audio while previews play. */
export function nativeCanDuck(): boolean {
  return typeof nativePreview()?.duck === "function";
}

/**
 * Hands an export's bytes to the native side to write into the Downloads folder
 * ("downloadExport", answered by `zkSaved`); `base64` is called only then. Answers false,
 * sending nothing, without the bridge.
 */
export function downloadThroughNative(filename: string, base64: () => string): boolean {
  const downloadFile = korvexDesktop()?.downloadFile;
  if (!juceBackend() || !downloadFile) return false;
  downloadFile({ filename, base64: base64() });
  return true;
}

/**
 * Emits the record unchanged as `zkToNative`. Without the bridge it does nothing and reports
 * nothing; a bridge that throws is logged, never passed on to the caller.
 */
export function sendToNative(message: ToNativeMessage): void {
  const backend = juceBackend();
  if (!backend) return;
  try {
    backend.emitEvent("zkToNative", message);
  } catch (error) {
    console.warn("sending to the native side failed:", error);
  }
}

/**
 * Opens an address in the system browser: through the native side ("openExternal", which opens
 * only "https://" addresses) with the bridge, else in a new tab that gets no opener.
 */
export function openExternal(url: string): void {
  if (juceBackend()) sendToNative({ type: "openExternal", url });
  else window.open(url, "_blank", "noopener,noreferrer");
}

/**
 * Registers a handler for a native event; answers the function that removes it. Without the
 * bridge nothing is registered. A handler that throws is logged so later events still arrive.
 */
export function onNative(eventId: string, handler: (record: unknown) => void): () => void {
  const backend = juceBackend();
  if (!backend) return () => undefined;
  const token = backend.addEventListener(eventId, (record) => {
    try {
      handler(record);
    } catch (error) {
      console.error(`handling ${eventId} failed:`, error);
    }
  });
  return () => backend.removeEventListener?.(token);
}

/**
 * `zkFileDrag`: a drag of files from outside over the plugin window. The native window takes
 * such drags (the web view never sees them) and tells each step; on "drop" `names` lists the
 * dropped files' names, whose bytes the page then fetches with "dragPaths" and "readSample".
 */
export interface FileDragRecord {
  readonly phase: "enter" | "move" | "leave" | "drop";
  readonly names: readonly string[];
}

/** The record of a `zkFileDrag` event, or null when it is not one. */
export function readFileDrag(record: unknown): FileDragRecord | null {
  if (typeof record !== "object" || record === null) return null;
  const { phase, names } = record as { phase?: unknown; names?: unknown };
  if (phase !== "enter" && phase !== "move" && phase !== "leave" && phase !== "drop") return null;
  const list = Array.isArray(names) ? names.filter((n): n is string => typeof n === "string") : [];
  return { phase, names: list };
}

/** Raised with the whole `zkStretchResult` record as detail. */
export const STRETCH_RESULT_EVENT = "tamberlo-stretch-result";

/** A `zkStretchResult` record: `reqId`, then `base64` on success or `error`. */
export interface StretchResultRecord {
  readonly reqId?: unknown;
  readonly base64?: unknown;
  readonly error?: unknown;
}

let started = false;

/**
 * Registers the shell's native listeners and then sends "ready", once per page. State pushes
 * are handed to `receiveState` (the page store's native state), and the window events it
 * answers ("tamberlo-preview-started", "tamberlo-preview-ended") are raised in order; stretch
 * results are re-raised as "tamberlo-stretch-result". Answers whether the bridge exists (without
 * it nothing is registered and "ready" is not sent, so a later call may still start it).
 */
export function startBridge(receiveState: (record: unknown) => readonly string[]): boolean {
  if (started) return true;
  if (!juceBackend()) return false;
  started = true;
  onNative("zkFromNative", (record) => {
    for (const news of receiveState(record)) window.dispatchEvent(new Event(news));
  });
  onNative("zkStretchResult", (record) => {
    window.dispatchEvent(new CustomEvent(STRETCH_RESULT_EVENT, { detail: record }));
  });
  sendToNative({ type: "ready" });
  return true;
}

/** How long a native stretch may take before the page stretches by itself. */
export const NATIVE_STRETCH_TIMEOUT_MS = 30_000;

/** A random base-36 request id. */
function newRequestId(): string {
  return Math.random().toString(36).slice(2, 12) + Date.now().toString(36);
}

/**
 * Asks the native stretcher for `loop` made shorter by `ratio` (play-at tempo ÷ loop tempo).
 * Answers the stretched audio, or null at once without the bridge, for an answer with an error
 * or an unreadable WAV, and after `timeoutMs` without an answer. Answers to other requests are
 * ignored; a late answer finds nobody listening. Never rejects.
 */
export function requestNativeStretch(
  loop: AudioData,
  ratio: number,
  timeoutMs = NATIVE_STRETCH_TIMEOUT_MS,
): Promise<AudioData | null> {
  const stretch = korvexDesktop()?.stretch;
  if (!stretch) return Promise.resolve(null);
  return new Promise((resolve) => {
    const reqId = newRequestId();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const finish = (audio: AudioData | null) => {
      window.removeEventListener(STRETCH_RESULT_EVENT, onResult);
      clearTimeout(timer);
      resolve(audio);
    };
    const onResult = (event: Event) => {
      const record = (event as CustomEvent<StretchResultRecord | null>).detail;
      if (!record || record.reqId !== reqId) return;
      finish(typeof record.base64 === "string" ? wavFromBase64(record.base64) : null);
    };
    try {
      const base64 = wavToBase64(loop);
      window.addEventListener(STRETCH_RESULT_EVENT, onResult);
      timer = setTimeout(() => finish(null), timeoutMs);
      stretch({ reqId, base64, ratio });
    } catch (error) {
      console.warn("native stretch request failed:", error);
      finish(null);
    }
  });
}
