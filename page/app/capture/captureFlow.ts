/**
 * The shell's side of capture: while the page runs, every new `captureId` of the native state is
 * handled once (see `createCaptureTaker`) with the host tempo in force at that push. The page's
 * own decoder and the engine's analysis do the work; the shell says where the loop goes.
 */
import { effect } from "@preact/signals";
import { findLoopInCapture } from "../../engine/analysis/findLoopInCapture.ts";
import { estimateTakeTempo } from "../../engine/analysis/tempo.ts";
import { trimLoop } from "../../engine/analysis/trimLoop.ts";
import { decodeResource } from "../../engine/intake/decodeLoop.ts";
import type { LoopSource } from "../../engine/intake/loopSource.ts";
import { webAudioPlatform } from "../../engine/platform/webAudioPlatform.ts";
import type { NativeStore } from "../store/nativeState.ts";
import { createCaptureTaker } from "./captureTake.ts";

export interface CaptureFlowDeps {
  readonly fetchBytes: (url: string) => Promise<ArrayBuffer>;
  readonly setStatus: (text: string) => void;
  readonly handOver: (source: LoopSource) => void;
}

/** Starts watching for finished takes; answers the function that stops watching. */
export function watchCaptures(native: NativeStore, deps: CaptureFlowDeps): () => void {
  const taker = createCaptureTaker({
    ...deps,
    decode: (bytes) => decodeResource(webAudioPlatform, bytes),
    estimateTempo: estimateTakeTempo,
    findLoop: (take, bpm) => findLoopInCapture(take, bpm),
    trim: (take, startSec, endSec) => trimLoop(take, startSec, endSec),
  });
  return effect(() => {
    const id = native.captureId.value;
    void taker.receive(id, native.state.peek().hostBpm);
  });
}
