/**
 * Loading the starter loops: fetch the stored WAV, decode it (at 48 kHz, by the caller's
 * decoder) and hand it to the main screen as a `LoopSource` whose id is −1 − its position in the
 * working order. The status line follows each load; a failure leaves the previous loop in place.
 */
import type { AudioData } from "../../engine/core/audioData.ts";
import { starterLoopId, type LoopSource } from "../../engine/intake/loopSource.ts";

export interface StarterEntry {
  readonly name: string;
  readonly bpm: number;
  readonly url: string;
}

export interface StarterLoaderDeps {
  /** The starters in working order. */
  readonly loops: readonly StarterEntry[];
  /** The file's bytes; rejects when it cannot be fetched. */
  readonly fetchBytes: (url: string) => Promise<ArrayBuffer>;
  /** Decoded audio; rejects when it cannot be decoded. */
  readonly decode: (bytes: ArrayBuffer) => Promise<AudioData>;
  readonly setStatus: (text: string) => void;
  readonly handOver: (source: LoopSource) => void;
  /** The id of the loop the screen was last handed, or null; by default none. */
  readonly shownSourceId?: () => number | null;
}

export interface StarterLoader {
  /** Loads the starter at position p of the working order (any integer, taken modulo the count). */
  load(position: number): Promise<void>;
  /** The position last asked for (0 before any). */
  current(): number;
  previous(): Promise<void>;
  next(): Promise<void>;
}

export const STARTER_FAILED = "couldn't load that starter loop";

export function loadingStatus(name: string): string {
  return `loading ${name}…`;
}

export function loadedStatus(entry: StarterEntry): string {
  return `${entry.name} · ${entry.bpm} BPM — or capture your own track`;
}

/**
 * Makes the loader. Loads may overlap (quick clicks on next): only the latest request's result
 * or failure is applied, so a slow earlier fetch can never replace the loop asked for last.
 * Choosing the starter the screen already holds fetches nothing: it only drops any load still
 * pending and shows that loop's status again.
 */
export function createStarterLoader(deps: StarterLoaderDeps): StarterLoader {
  const count = deps.loops.length;
  let position = 0;
  let latest = 0;

  const load = async (requested: number) => {
    if (count === 0) return;
    const p = ((Math.trunc(requested) % count) + count) % count;
    const request = ++latest;
    position = p;
    const entry = deps.loops[p];
    if (deps.shownSourceId?.() === starterLoopId(p)) {
      deps.setStatus(loadedStatus(entry));
      return;
    }
    deps.setStatus(loadingStatus(entry.name));
    try {
      const early = takePrefetchedAudio(entry.url);
      const audio = await (early ?? deps.decode(await deps.fetchBytes(entry.url)));
      if (request !== latest) return;
      deps.handOver({ id: starterLoopId(p), name: entry.name, data: audio, bpm: entry.bpm });
      deps.setStatus(loadedStatus(entry));
    } catch (error) {
      if (request !== latest) return;
      console.warn(`starter loop "${entry.name}" failed to load:`, error);
      deps.setStatus(STARTER_FAILED);
    }
  };

  return {
    load,
    current: () => position,
    previous: () => load(position - 1),
    next: () => load(position + 1),
  };
}

/** Requests started before anyone asked for their bytes, by address; each is taken once. */
const prefetched = new Map<string, Promise<ArrayBuffer>>();

/**
 * Starts fetching a file that will be asked for soon (the first starter, while the page's
 * modules evaluate and the screen renders); the next `fetchBytes` of that address takes it.
 */
export function prefetchBytes(url: string): void {
  if (prefetched.has(url)) return;
  const request = fetchBytes(url);
  request.catch(() => {}); // a failure reaches whoever takes the request
  prefetched.set(url, request);
}

/** Decodes started before anyone asked for the audio, by address; each is taken once. */
const predecoded = new Map<string, Promise<AudioData>>();

/**
 * Starts fetching and decoding the starter every start opens on, while the page's modules
 * evaluate and the screen renders and paints (decoding runs off the main thread): the loader's
 * first load of that address takes the audio instead of fetching and decoding it then.
 */
export function prefetchAudio(url: string, decode: (bytes: ArrayBuffer) => Promise<AudioData>) {
  if (predecoded.has(url)) return;
  const request = fetchBytes(url).then(decode);
  request.catch(() => {}); // a failure reaches whoever takes the request
  predecoded.set(url, request);
}

function takePrefetchedAudio(url: string): Promise<AudioData> | undefined {
  const early = predecoded.get(url);
  predecoded.delete(url);
  return early;
}

/** Fetches a file's bytes; a failed request or an error status rejects. */
export async function fetchBytes(url: string): Promise<ArrayBuffer> {
  const early = prefetched.get(url);
  if (early) {
    prefetched.delete(url);
    return early;
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: status ${response.status}`);
  return response.arrayBuffer();
}
