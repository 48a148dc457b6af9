/**
 * A Korvex pack's details as the browser reads them: its audio loops (assets of type "audio"),
 * each with the name to show, its tempo when known and its stored waveform reduced for a strip.
 */
import { stripColumns, type StripColumns } from "./stripWave.ts";

export interface KorvexAsset {
  readonly id: string | number;
  /** The asset's title, or null when it has none. */
  readonly title: string | null;
  readonly filename: string;
  /** Tempo in BPM, or null when the asset carries none. */
  readonly bpm: number | null;
  /** The strip's waveform columns, or null without stored peaks. */
  readonly waveform: StripColumns | null;
}

/** The title, or else the file name. */
export function assetName(asset: Pick<KorvexAsset, "title" | "filename">): string {
  return asset.title || asset.filename;
}

function readAsset(entry: unknown): KorvexAsset | null {
  if (typeof entry !== "object" || entry === null) return null;
  const record = entry as Record<string, unknown>;
  const { id, bpm } = record;
  if (record.type !== "audio" || (typeof id !== "string" && typeof id !== "number")) return null;
  return {
    id,
    title: typeof record.title === "string" && record.title ? record.title : null,
    filename: typeof record.filename === "string" ? record.filename : "",
    bpm: typeof bpm === "number" && Number.isFinite(bpm) && bpm > 0 ? bpm : null,
    waveform: stripColumns(record.waveform),
  };
}

/**
 * The audio loops of a details answer, in its order. An answer that is not an object with an
 * `assets` list (an error page passed on by the proxy, say) throws.
 */
export function readAudioAssets(answer: unknown): KorvexAsset[] {
  const assets =
    typeof answer === "object" && answer !== null
      ? (answer as { assets?: unknown }).assets
      : undefined;
  if (!Array.isArray(assets)) throw new Error("the answer holds no asset list");
  return assets.map(readAsset).filter((asset): asset is KorvexAsset => asset !== null);
}

/** The readout of a loop's tempo: "100 BPM", "92.5 BPM", or "—" when unknown. */
export function tempoReadout(bpm: number | null): string {
  return bpm == null ? "—" : `${Math.round(bpm * 10) / 10} BPM`;
}

/** "12 loops", "1 loop". */
export function loopCount(count: number): string {
  return `${count} ${count === 1 ? "loop" : "loops"}`;
}
