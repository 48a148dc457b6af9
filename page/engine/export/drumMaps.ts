/** Drum maps: the MIDI note each voice lands on for common drum samplers. */
import type { VoiceBand } from "../core/hit.ts";

export interface DrumMap {
  id: string;
  /** Shown in the map chooser. */
  label: string;
  /** MIDI note per voice. */
  notes: Record<VoiceBand, number>;
}

/** The maps in the order of the chooser; the last, "agr", is accepted only from stored settings. */
export const drumMaps: readonly DrumMap[] = [
  { id: "gm", label: "General MIDI", notes: { low: 36, mid: 38, high: 42 } },
  {
    id: "toontrack",
    label: "Superior / EZdrummer (Toontrack)",
    notes: { low: 36, mid: 38, high: 42 },
  },
  { id: "bfd", label: "BFD 3", notes: { low: 24, mid: 26, high: 30 } },
  { id: "ssd", label: "SSD5", notes: { low: 36, mid: 38, high: 42 } },
  { id: "ad2", label: "Addictive Drums 2 (XLN)", notes: { low: 36, mid: 38, high: 49 } },
  { id: "grooveagent", label: "Groove Agent (Cubase)", notes: { low: 36, mid: 38, high: 42 } },
  { id: "template", label: "Groove template (single note)", notes: { low: 37, mid: 37, high: 37 } },
  { id: "agr", label: "Ableton groove file (.agr)", notes: { low: 36, mid: 36, high: 36 } },
];

export const DEFAULT_DRUM_MAP_ID = "gm";

/** The maps the chooser offers: all but the groove-file map. */
export const chooserDrumMaps: readonly DrumMap[] = drumMaps.filter((map) => map.id !== "agr");

/** The map with this id, or undefined. */
export function findDrumMap(id: string): DrumMap | undefined {
  return drumMaps.find((map) => map.id === id);
}
