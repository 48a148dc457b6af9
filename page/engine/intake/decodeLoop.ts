/**
 * The intake stage takes the bytes of a dropped, opened, stored or captured file and gives
 * decoded audio at the working rate (plus the file rules, the source-rate sniff and WAV reading).
 *
 * Decoding loops at the working rate. User files and library loops go through `decodeLoop`
 * (offline decode at the target rate, live-context fallback then resampling); starter loops and
 * captures go through `decodeResource` (48 kHz, or the live context's rate on fallback).
 */
import { zeroNonFinite, type AudioData } from "../core/audioData.ts";
import type { AudioPlatform } from "../platform/audioPlatform.ts";

/** Rate starter loops and captures are decoded at. */
export const RESOURCE_RATE_HZ = 48000;

/** A fresh copy of the bytes: decoding detaches what it is given, the caller's bytes survive. */
function copyBytes(bytes: ArrayBuffer | Uint8Array): ArrayBuffer {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  return view.slice().buffer;
}

/**
 * Decodes any format the platform can, answering it at `targetRateHz` with every NaN or
 * infinite sample replaced by 0. Rejects when both decodes fail.
 */
export async function decodeLoop(
  platform: AudioPlatform,
  bytes: ArrayBuffer | Uint8Array,
  targetRateHz = 48000,
): Promise<AudioData> {
  try {
    return zeroNonFinite(await platform.decodeAtRate(copyBytes(bytes), targetRateHz));
  } catch (error) {
    console.warn("offline decode failed, retrying on AudioContext:", error);
  }
  const live = zeroNonFinite(await platform.decodeLive(copyBytes(bytes)));
  return zeroNonFinite(await resampleBuffer(platform, live, targetRateHz));
}

/**
 * Decodes a starter loop or a capture at 48 kHz, or at the live context's rate on fallback; NaN
 * and infinite samples become 0.
 */
export async function decodeResource(
  platform: AudioPlatform,
  bytes: ArrayBuffer | Uint8Array,
): Promise<AudioData> {
  try {
    return zeroNonFinite(await platform.decodeAtRate(copyBytes(bytes), RESOURCE_RATE_HZ));
  } catch {
    return zeroNonFinite(await platform.decodeLive(copyBytes(bytes)));
  }
}

/** The buffer at `targetRateHz`: unchanged when already there, else rendered to ⌈duration × rate⌉ frames. */
export async function resampleBuffer(
  platform: AudioPlatform,
  buffer: AudioData,
  targetRateHz: number,
): Promise<AudioData> {
  if (buffer.sampleRate === targetRateHz) return buffer;
  const frames = Math.max(1, Math.ceil(buffer.duration * targetRateHz));
  return platform.renderAtRate(buffer, targetRateHz, frames);
}
