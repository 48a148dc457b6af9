/**
 * Turning a finished take into the current loop. The native side numbers its takes; the shell
 * handles each number once: it fetches the take as "capture.wav?id=…", decodes it (48 kHz), takes
 * the host's tempo (else the take's estimate, else 120 BPM), looks for a loop of 8, 4 or 2 bars
 * inside it and hands the loop (or, when none is found, the whole take) to the main screen.
 * A failure leaves the previous loop in place and says so in the status.
 */
import type { AudioData } from "../../engine/core/audioData.ts";
import type { LoopWindow } from "../../engine/analysis/findLoopInCapture.ts";
import type { LoopSource } from "../../engine/intake/loopSource.ts";

export const FINDING_LOOP = "finding the loop…";
export const CAPTURE_FAILED = "couldn't read that capture";
/** The tempo of a take when the host reports none and none can be estimated. */
export const FALLBACK_CAPTURE_BPM = 120;

export interface CaptureTakeDeps {
  /** The take's file bytes; rejects when it cannot be fetched. */
  readonly fetchBytes: (url: string) => Promise<ArrayBuffer>;
  /** Decoded audio; rejects when the bytes are not audio. */
  readonly decode: (bytes: ArrayBuffer) => Promise<AudioData>;
  readonly estimateTempo: (audio: AudioData) => number | null;
  readonly findLoop: (audio: AudioData, bpm: number) => LoopWindow | null;
  /** The take cut to startSec..endSec so that it loops (default crossfade). */
  readonly trim: (audio: AudioData, startSec: number, endSec: number) => AudioData;
  readonly setStatus: (text: string) => void;
  readonly handOver: (source: LoopSource) => void;
}

export interface CaptureTaker {
  /**
   * A state push's `captureId` and the host's tempo at that moment. A new id other than 0 starts
   * handling that take and answers its promise; 0 or the id last handled answers null.
   */
  receive(captureId: number, hostBpm: number): Promise<void> | null;
  /** The id last handled, 0 before the first. */
  lastHandled(): number;
}

/** The virtual path the native side serves the current take at; the id only tells takes apart. */
export function captureUrl(captureId: number): string {
  return `capture.wav?id=${captureId}`;
}

/** The host's tempo when it reports one, else the estimate, else 120 BPM. */
export function captureTempo(hostBpm: number, estimate: () => number | null): number {
  if (Number.isFinite(hostBpm) && hostBpm > 0) return hostBpm;
  const estimated = estimate();
  return estimated != null && Number.isFinite(estimated) && estimated > 0
    ? estimated
    : FALLBACK_CAPTURE_BPM;
}

/** "DAW capture 3", with " · auto-loop 2 bars" when a loop was found in the take. */
export function captureName(captureId: number, loop: LoopWindow | null): string {
  const base = `DAW capture ${captureId}`;
  return loop ? `${base} · auto-loop ${loop.bars} bars` : base;
}

/** "captured · 2 bars at 100 BPM", or "captured · 100 BPM" without a loop. */
export function capturedStatus(bpm: number, loop: LoopWindow | null): string {
  const tempo = `${Math.round(bpm)} BPM`;
  return loop ? `captured · ${loop.bars} bars at ${tempo}` : `captured · ${tempo}`;
}

export function createCaptureTaker(deps: CaptureTakeDeps): CaptureTaker {
  let lastHandled = 0;

  const handle = async (captureId: number, hostBpm: number) => {
    deps.setStatus(FINDING_LOOP);
    // A newer take that arrives meanwhile wins: this one then hands nothing over.
    const current = () => lastHandled === captureId;
    try {
      const take = await deps.decode(await deps.fetchBytes(captureUrl(captureId)));
      if (!current()) return;
      const bpm = captureTempo(hostBpm, () => deps.estimateTempo(take));
      const loop = deps.findLoop(take, bpm);
      const data = loop ? deps.trim(take, loop.startSec, loop.endSec) : take;
      deps.handOver({ id: captureId, name: captureName(captureId, loop), data, bpm });
      deps.setStatus(capturedStatus(bpm, loop));
    } catch (error) {
      if (!current()) return;
      console.warn(`capture ${captureId} could not be read:`, error);
      deps.setStatus(CAPTURE_FAILED);
    }
  };

  return {
    receive(captureId, hostBpm) {
      if (!Number.isInteger(captureId) || captureId === 0 || captureId === lastHandled) return null;
      lastHandled = captureId;
      return handle(captureId, hostBpm);
    },
    lastHandled: () => lastHandled,
  };
}
