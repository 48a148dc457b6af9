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
import { sniffStatedLength } from "./sourceRate.ts";
import { readWav, readWavLayout } from "./wavReader.ts";
import { markFirst } from "../core/stageMarks.ts";

/** Rate starter loops and captures are decoded at. */
export const RESOURCE_RATE_HZ = 48000;

/**
 * The longest loop the engine takes, in seconds. A loop is decoded, mixed, analysed and sent
 * across the bridge whole; ten minutes keeps that within a few hundred megabytes.
 */
export const MAX_LOOP_SEC = 600;

/** The text shown when a file is refused for its length. */
export const LOOP_TOO_LONG_MESSAGE =
  "That file is too long — Tamberlo works on loops up to 10 minutes.";

/** The refusal of a file longer than `MAX_LOOP_SEC`; its message is `LOOP_TOO_LONG_MESSAGE`. */
export class LoopTooLongError extends Error {
  constructor() {
    super(LOOP_TOO_LONG_MESSAGE);
    this.name = "LoopTooLongError";
  }
}

/**
 * True when `frames` at `rateHz` last longer than `MAX_LOOP_SEC`. One frame of slack covers a
 * decoder that rounds the resampled length up.
 */
function tooLong(frames: number, rateHz: number): boolean {
  return frames > MAX_LOOP_SEC * rateHz + 1;
}

/** Throws `LoopTooLongError` when the header states a length beyond the limit. */
function refuseLongHeader(bytes: ArrayBuffer | Uint8Array): void {
  const stated = sniffStatedLength(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
  if (stated && tooLong(stated.frames, stated.rateHz)) throw new LoopTooLongError();
}

/** Decoded audio as the engine takes it: refused beyond the limit, NaN and ±∞ set to 0. */
function admit(audio: AudioData): AudioData {
  if (tooLong(audio.length, audio.sampleRate)) throw new LoopTooLongError();
  return zeroNonFinite(audio);
}

/** A fresh copy of the bytes: decoding detaches what it is given, the caller's bytes survive. */
function copyBytes(bytes: ArrayBuffer | Uint8Array): ArrayBuffer {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  return view.slice().buffer;
}

/**
 * Decodes any format the platform can, answering it at `targetRateHz` with every NaN or
 * infinite sample replaced by 0. Rejects when both decodes fail, and with `LoopTooLongError`
 * (before decoding when the header states the length) for a file longer than `MAX_LOOP_SEC`.
 */
export async function decodeLoop(
  platform: AudioPlatform,
  bytes: ArrayBuffer | Uint8Array,
  targetRateHz = 48000,
): Promise<AudioData> {
  refuseLongHeader(bytes);
  let decoded: AudioData | null = null;
  try {
    decoded = await platform.decodeAtRate(copyBytes(bytes), targetRateHz);
  } catch (error) {
    console.warn("offline decode failed, retrying on AudioContext:", error);
  }
  if (decoded) return admit(decoded);
  const live = admit(await platform.decodeLive(copyBytes(bytes)));
  return zeroNonFinite(await resampleBuffer(platform, live, targetRateHz));
}

/**
 * Decodes a starter loop or a capture at 48 kHz, or at the live context's rate on fallback; NaN
 * and infinite samples become 0, and a file longer than `MAX_LOOP_SEC` is refused as by
 * `decodeLoop`.
 */
export async function decodeResource(
  platform: AudioPlatform,
  bytes: ArrayBuffer | Uint8Array,
): Promise<AudioData> {
  refuseLongHeader(bytes);
  markFirst("decode-start");
  // A WAV already at the rate (the starters, captures at 48 kHz) is read as written: the same
  // samples a decoder gives, with no decoder to start up and wait for.
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const layout = readWavLayout(view);
  const own =
    layout && layout.sampleRate === RESOURCE_RATE_HZ && layout.channelCount <= 2
      ? readWav(view)
      : null;
  let decoded: AudioData;
  if (own) {
    decoded = own;
  } else {
    try {
      decoded = await platform.decodeAtRate(copyBytes(bytes), RESOURCE_RATE_HZ);
    } catch {
      decoded = await platform.decodeLive(copyBytes(bytes));
    }
  }
  markFirst("decode-end");
  return admit(decoded);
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
