/**
 * The platform services audio intake needs, injected so the engine runs both in the web view
 * (Web Audio) and in node (the engine's own decoder). All operations are asynchronous and reject
 * on failure; none of them is called on an audio thread.
 */
import type { AudioData } from "../core/audioData.ts";

export interface AudioPlatform {
  /**
   * Decodes encoded file bytes and answers the audio resampled to `rateHz`, with the file's own
   * channel count. The bytes may be consumed (detached); callers pass a copy.
   */
  decodeAtRate(bytes: ArrayBuffer, rateHz: number): Promise<AudioData>;
  /**
   * Decodes on a live output context at that context's own rate. The context is closed afterwards
   * whether or not the decode succeeded.
   */
  decodeLive(bytes: ArrayBuffer): Promise<AudioData>;
  /** Renders `buffer` into `frames` frames at `rateHz` with the platform's own rate conversion. */
  renderAtRate(buffer: AudioData, rateHz: number, frames: number): Promise<AudioData>;
}
