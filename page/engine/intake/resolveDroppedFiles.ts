/**
 * Files dropped onto the page, replaced by the bytes the native side reads from disk where it
 * can. The web view may hand over a dropped file without usable contents; the native side knows
 * the paths on its drag pasteboard and reads them itself ("dragPaths", then "readSample").
 */
import { hasAudioExtension } from "./acceptFiles.ts";
import { base64ToBytes } from "../core/base64.ts";

/** A request of this module, sent as the record of a `zkToNative` event. */
export type DropRequest =
  { type: "dragPaths"; id: string } | { type: "readSample"; id: string; path: string };

/**
 * The part of the page's bridge object (`window.__JUCE__.backend`) this module uses. Answers
 * arrive as `zkDragPaths` ({id, paths}) and `zkSampleData` ({id, base64} or {id, error}).
 */
export interface DropBridge {
  emitEvent(eventId: "zkToNative", record: DropRequest): void;
  addEventListener(
    eventId: "zkDragPaths" | "zkSampleData",
    handler: (record: unknown) => void,
  ): unknown;
}

/** How long to wait for the path list; the native side answers it at once. */
export const DRAG_PATHS_TIMEOUT_MS = 1500;
/** How long to wait for one file read. */
export const READ_SAMPLE_TIMEOUT_MS = 60_000;

/** Answers awaited by `id`; a late answer finds no entry and is ignored. */
class PendingAnswers<T> {
  private readonly waiting = new Map<string, (answer: T | null) => void>();

  /** Runs `send`, then waits for the answer to `id`: null after `timeoutMs` or a failed send. */
  request(id: string, timeoutMs: number, send: () => void): Promise<T | null> {
    return new Promise((resolve) => {
      const settle = (answer: T | null) => {
        clearTimeout(timer);
        this.waiting.delete(id);
        resolve(answer);
      };
      const timer = setTimeout(() => settle(null), timeoutMs);
      this.waiting.set(id, settle);
      try {
        send();
      } catch {
        settle(null);
      }
    });
  }

  answer(id: string, answer: T): void {
    this.waiting.get(id)?.(answer);
  }
}

function recordId(record: unknown): string | null {
  if (typeof record !== "object" || record === null) return null;
  const id = (record as { id?: unknown }).id;
  return typeof id === "string" ? id : null;
}

/** The last "/"-separated component of a path. */
function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

/**
 * Makes the page's `resolveDroppedFiles`. `getBridge` answers the bridge, or null where the page
 * runs without the native side. Request counters and the answer tables live as long as the
 * returned function (the page makes one for its lifetime); the answer listeners are registered
 * on the bridge at first use.
 */
export function makeResolveDroppedFiles(
  getBridge: () => DropBridge | null | undefined,
): (files: readonly File[]) => Promise<File[]> {
  const pathAnswers = new PendingAnswers<string[]>();
  const readAnswers = new PendingAnswers<string | null>();
  let pathCounter = 0;
  let readCounter = 0;
  let listening: DropBridge | null = null;

  const listen = (bridge: DropBridge) => {
    if (listening) return;
    listening = bridge;
    bridge.addEventListener("zkDragPaths", (record) => {
      const id = recordId(record);
      if (id === null) return;
      const paths = (record as { paths?: unknown }).paths;
      pathAnswers.answer(
        id,
        Array.isArray(paths) ? paths.filter((p) => typeof p === "string") : [],
      );
    });
    bridge.addEventListener("zkSampleData", (record) => {
      const id = recordId(record);
      if (id === null) return;
      const base64 = (record as { base64?: unknown }).base64;
      readAnswers.answer(id, typeof base64 === "string" ? base64 : null);
    });
  };

  const readNatively = async (bridge: DropBridge, file: File, path: string): Promise<File> => {
    const id = `s${++readCounter}`;
    const base64 = await readAnswers.request(id, READ_SAMPLE_TIMEOUT_MS, () =>
      bridge.emitEvent("zkToNative", { type: "readSample", id, path }),
    );
    const bytes = base64 === null ? null : base64ToBytes(base64);
    if (bytes === null) return file;
    // base64ToBytes fills a fresh ArrayBuffer, never a shared one.
    const contents = bytes as Uint8Array<ArrayBuffer>;
    return new File([contents], file.name, { type: file.type, lastModified: file.lastModified });
  };

  return async (files) => {
    const bridge = getBridge();
    if (!bridge || files.length === 0) return [...files];
    listen(bridge);
    const id = `d${++pathCounter}`;
    const paths =
      (await pathAnswers.request(id, DRAG_PATHS_TIMEOUT_MS, () =>
        bridge.emitEvent("zkToNative", { type: "dragPaths", id }),
      )) ?? [];
    if (paths.length === 0) return [...files];
    return Promise.all(
      files.map((file) => {
        const path = paths.find((p) => baseName(p) === file.name);
        if (path === undefined || !hasAudioExtension(file.name)) return file;
        return readNatively(bridge, file, path);
      }),
    );
  };
}
