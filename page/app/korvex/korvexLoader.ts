/**
 * The shell's side of taking a Korvex loop: back to the fill view, fetch the loop's bytes through
 * the proxy (whatever the status: the main screen's decoder judges them), and hand them over as
 * a `LoopSource` whose id is one million plus a running count, so taking the same loop twice
 * loads it again. A network failure keeps the previous loop and says so.
 */
import { LIBRARY_LOOP_ID_BASE, type LoopSource } from "../../engine/intake/loopSource.ts";
import { loopBytesPath } from "./korvexAddresses.ts";
import { assetName, type KorvexAsset } from "./packDetails.ts";

export const LOADING_LOOP = "loading that loop…";
export const LOOP_FAILED = "couldn't load that loop";

export interface KorvexLoaderDeps {
  /** The answer's bytes whatever its status; rejects only when nothing arrives. */
  readonly fetchBytes: (path: string) => Promise<ArrayBuffer>;
  readonly showFills: () => void;
  readonly setStatus: (text: string) => void;
  readonly handOver: (source: LoopSource) => void;
}

export interface KorvexLoader {
  take(asset: KorvexAsset): Promise<void>;
  /** Loops handed over so far. */
  count(): number;
}

/** "<name> — from the Korvex": the status after a loop was handed over. */
export function loadedStatus(name: string): string {
  return `${name} — from the Korvex`;
}

export function createKorvexLoader(deps: KorvexLoaderDeps): KorvexLoader {
  let loaded = 0;
  let latest = 0;
  return {
    async take(asset) {
      const request = ++latest;
      deps.showFills();
      deps.setStatus(LOADING_LOOP);
      const name = assetName(asset);
      try {
        const bytes = await deps.fetchBytes(loopBytesPath(asset.id));
        // A loop asked for later wins over a slower earlier one.
        if (request !== latest) return;
        loaded++;
        deps.handOver({ id: LIBRARY_LOOP_ID_BASE + loaded, name, data: bytes, bpm: asset.bpm });
        deps.setStatus(loadedStatus(name));
      } catch (error) {
        if (request !== latest) return;
        console.warn("korvex load failed:", error);
        deps.setStatus(LOOP_FAILED);
      }
    },
    count: () => loaded,
  };
}

/** Fetches bytes and takes them whatever the answer's status. */
export async function fetchAnyBytes(path: string): Promise<ArrayBuffer> {
  return (await fetch(path)).arrayBuffer();
}
