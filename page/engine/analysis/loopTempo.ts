/**
 * The loop's own tempo when it is loaded. A user file: the tempo in its name; else the host's
 * tempo when the estimate agrees with it; else the estimate; else 90. A shell source: the tempo
 * it carries; else the estimate; else 90. The tempo is flagged as estimated unless the name, the
 * host agreement or the source gave it.
 */
import type { AudioData } from "../core/audioData.ts";
import { DEFAULT_TEMPO, estimateTempo, hostTempoIfAgrees, tempoFromFileName } from "./tempo.ts";
import { markFirst } from "../core/stageMarks.ts";

export interface LoopTempo {
  /** BPM of the audio as loaded, before any stretch. */
  readonly bpm: number;
  /** True when the tempo rests on the estimate or the default. */
  readonly estimated: boolean;
}

/** What the rule reads of the loop's origin (`LoopOrigin` of the loader satisfies it). */
export type TempoOrigin =
  | { readonly kind: "file"; readonly name: string }
  | { readonly kind: "source"; readonly bpm: number | null };

/**
 * The loop tempo at load. `hostBpm` is 0 while the host reports none; `estimate` is
 * `estimateTempo` (injected for tests) and runs only when the rule reaches it.
 */
export function loopTempoAtLoad(
  origin: TempoOrigin,
  audio: AudioData,
  hostBpm: number,
  estimate: (audio: AudioData) => number | null = estimateTempo,
): LoopTempo {
  markFirst("tempo-start");
  const tempo = tempoRule(origin, audio, hostBpm, estimate);
  markFirst("tempo-end");
  return tempo;
}

function tempoRule(
  origin: TempoOrigin,
  audio: AudioData,
  hostBpm: number,
  estimate: (audio: AudioData) => number | null,
): LoopTempo {
  if (origin.kind === "source") {
    if (origin.bpm != null && origin.bpm > 0) return { bpm: origin.bpm, estimated: false };
    return { bpm: estimate(audio) ?? DEFAULT_TEMPO, estimated: true };
  }
  const named = tempoFromFileName(origin.name);
  if (named != null) return { bpm: named, estimated: false };
  const estimated = estimate(audio);
  if (estimated != null && hostBpm > 0) {
    const host = hostTempoIfAgrees(estimated, hostBpm);
    if (host != null) return { bpm: host, estimated: false };
  }
  return { bpm: estimated ?? DEFAULT_TEMPO, estimated: true };
}
