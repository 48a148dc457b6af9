/**
 * The export settings: format, scope, sample rate, bit depth and drum map, stored as JSON under
 * "korvex.tamberlo.export" and written whole after every change. Reading validates each field on
 * its own, so one damaged field falls back to its default without taking the others with it.
 */
import { DEFAULT_DRUM_MAP_ID, findDrumMap } from "../../engine/export/drumMaps.ts";
import type { ExportScope } from "../../engine/export/exportMidi.ts";
import type { ExportFormat } from "../../engine/export/exportFile.ts";
import type { WavBitDepth } from "../../engine/export/wavWriter.ts";
import type { RateSetting } from "../../engine/intake/sourceRate.ts";
import { readStored, STORAGE_KEYS, writeStoredJson } from "../shell/storage.ts";

export interface ExportSettings {
  readonly format: ExportFormat;
  readonly scope: ExportScope;
  /** "source", or a fixed rate in Hz: the rate the whole page works at (never above the source). */
  readonly rate: RateSetting;
  readonly bitDepth: WavBitDepth;
  /** A drum map's id; "agr" is accepted from storage though the chooser does not offer it. */
  readonly mapId: string;
}

export const DEFAULT_EXPORT_SETTINGS: ExportSettings = {
  format: "wav",
  scope: "phrase",
  rate: 48000,
  bitDepth: 24,
  mapId: DEFAULT_DRUM_MAP_ID,
};

/** The fixed rates the Rate chooser offers, in Hz. */
export const EXPORT_RATES_HZ = [44100, 48000, 88200, 96000] as const;

export const BIT_DEPTHS: readonly WavBitDepth[] = [16, 24, 32];

function rateOf(value: unknown): RateSetting {
  if (value === "source") return "source";
  return (EXPORT_RATES_HZ as readonly unknown[]).includes(value)
    ? (value as RateSetting)
    : DEFAULT_EXPORT_SETTINGS.rate;
}

function bitDepthOf(value: unknown): WavBitDepth {
  return (BIT_DEPTHS as readonly unknown[]).includes(value)
    ? (value as WavBitDepth)
    : DEFAULT_EXPORT_SETTINGS.bitDepth;
}

function mapIdOf(value: unknown): string {
  return typeof value === "string" && findDrumMap(value) ? value : DEFAULT_EXPORT_SETTINGS.mapId;
}

/**
 * The settings a stored value stands for: each field checked on its own ("midi" and "fill" only
 * when stored exactly so, a rate and depth only from their lists, a map only when it exists);
 * anything that is not a JSON object gives the defaults.
 */
export function parseExportSettings(text: string | null): ExportSettings {
  if (text === null) return DEFAULT_EXPORT_SETTINGS;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return DEFAULT_EXPORT_SETTINGS;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value))
    return DEFAULT_EXPORT_SETTINGS;
  const stored = value as Record<string, unknown>;
  return {
    format: stored.format === "midi" ? "midi" : "wav",
    scope: stored.scope === "fill" ? "fill" : "phrase",
    rate: rateOf(stored.rate),
    bitDepth: bitDepthOf(stored.bitDepth),
    mapId: mapIdOf(stored.mapId),
  };
}

/** The stored settings, or the defaults; never throws. */
export function loadExportSettings(): ExportSettings {
  return parseExportSettings(readStored(STORAGE_KEYS.exportSettings));
}

/** Stores the whole record; a storage failure is ignored. */
export function saveExportSettings(settings: ExportSettings): void {
  writeStoredJson(STORAGE_KEYS.exportSettings, {
    format: settings.format,
    scope: settings.scope,
    rate: settings.rate,
    bitDepth: settings.bitDepth,
    mapId: settings.mapId,
  });
}
