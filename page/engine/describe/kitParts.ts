/**
 * The kit a description can name, played from the loop's own three voices: each part is a voice
 * ("low" kick, "mid" snare and body, "high" hats and bright sounds) at a playback rate (its pitch)
 * and a level. Toms are the snare voice pitched: high tom down to floor tom.
 */
import type { VoiceBand } from "../core/hit.ts";

export type PartId =
  "kick" | "snare" | "rim" | "clap" | "toms" | "hats" | "ride" | "bell" | "crash" | "cymbal";

/**
 * How a part takes part when others are named with it: a lead carries the rhythm (leads share
 * the fill in the order named), time keeps a steady layer, an accent marks the ending, support
 * (the kick) plays under the leads' strongest notes.
 */
export type PartRole = "lead" | "time" | "accent" | "support";

export interface KitPart {
  voice: VoiceBand;
  /** Playback rate of its notes (toms: see `TOM_RATES`). */
  rate: number;
  /** Gain relative to the fill's dynamics, 0..1. */
  level: number;
  role: PartRole;
  /** Its name in a blurb ("snare", "tom"). */
  name: string;
}

export const KIT_PARTS: Record<PartId, KitPart> = {
  kick: { voice: "low", rate: 1, level: 0.9, role: "support", name: "kick" },
  snare: { voice: "mid", rate: 1, level: 0.85, role: "lead", name: "snare" },
  rim: { voice: "mid", rate: 1.3, level: 0.7, role: "lead", name: "rim" },
  clap: { voice: "mid", rate: 1.08, level: 0.85, role: "lead", name: "clap" },
  toms: { voice: "mid", rate: 1, level: 0.9, role: "lead", name: "tom" },
  hats: { voice: "high", rate: 1, level: 0.6, role: "time", name: "hat" },
  ride: { voice: "high", rate: 0.9, level: 0.65, role: "time", name: "ride" },
  bell: { voice: "high", rate: 1.25, level: 0.6, role: "time", name: "bell" },
  crash: { voice: "high", rate: 0.8, level: 1, role: "accent", name: "crash" },
  cymbal: { voice: "high", rate: 0.85, level: 0.9, role: "accent", name: "cymbal" },
};

/** Tom pitches as playback rates of the snare voice: high, mid, low and floor tom. */
export const TOM_RATES = [1.4, 1.18, 0.95, 0.75] as const;

/** The rate of the crash that ends a fill. */
export const CRASH = KIT_PARTS.crash;
