/**
 * The rhythm of a described fill: which slots of its grid are played, by which kit part, how
 * loud and how far off the grid. Grace notes, producer moves and endings are added afterwards.
 */
import { BELOW_BACKBEAT, clamp, type DraftStep } from "./draftStep.ts";
import type { Density, FillIntent } from "./fillIntent.ts";
import { KIT_PARTS, TOM_RATES, type PartId } from "./kitParts.ts";
import type { Random } from "./textSeed.ts";

/** Chance that a slot off the beat is played, by density (beats get `ON_BEAT_BONUS` more). */
const KEEP_CHANCE: Record<Density, number> = {
  minimal: 0.18,
  sparse: 0.42,
  normal: 0.72,
  busy: 0.92,
  chaotic: 0.75,
};
const ON_BEAT_BONUS = 0.2;
/** Double time never goes finer than 64th notes. */
const FINEST_SPACING = 1 / 16;

/** Gains before the part's level: ghost notes, plain notes and accents. */
const GHOST_GAIN = [0.18, 0.34] as const;
const PLAIN_GAIN = [0.56, 0.72] as const;
const ACCENT_GAIN = 0.9;
/** The ramp of a building (or, reversed, fading) fill. */
const RAMP = { ghost: [0.1, 0.38], plain: [0.22, 0.95] } as const;

/** Beats behind the grid for a lazy feel, ahead for a pushed one (25–30 ms at 120 BPM). */
const LAZY_BEATS = [0.04, 0.055] as const;
const PUSHED_BEATS = [0.03, 0.045] as const;
/** A chaotic fill's notes wander up to this late. */
const CHAOS_BEATS = 0.03;

/** Beats between slots. */
export function slotSpacing(intent: FillIntent): number {
  const spacing = 1 / intent.grid;
  if (intent.tempoFeel === "half") return spacing * 2;
  if (intent.tempoFeel === "double") return Math.max(FINEST_SPACING, spacing / 2);
  return spacing;
}

/** Slots in the fill. */
export function slotCount(intent: FillIntent): number {
  return Math.max(1, Math.floor(intent.beats / slotSpacing(intent) + 1e-6));
}

const onBeat = (at: number) => Math.abs(at - Math.round(at)) < 1e-6;

/** The slots played: all for a roll, a gate or a tape stop, else by density; the first always. */
function keptSlots(intent: FillIntent, random: Random): number[] {
  const count = slotCount(intent);
  const spacing = slotSpacing(intent);
  const every = intent.roll || intent.moves.includes("gated") || intent.moves.includes("tapestop");
  const kept: number[] = [];
  for (let slot = 0; slot < count; slot++) {
    const chance = KEEP_CHANCE[intent.density] + (onBeat(slot * spacing) ? ON_BEAT_BONUS : 0);
    const last =
      slot === count - 1 && (intent.endings.length > 0 || intent.dynamics === "building");
    if (slot === 0 || every || last || random.chance(chance)) kept.push(slot);
  }
  // Even a minimal fill has a second note when there is room for one.
  if (kept.length === 1 && count > 1) kept.push(count - 1);
  return kept;
}

interface PartPlan {
  /** Parts that share the rhythm, in the order named. */
  leads: PartId[];
  /** A part keeping time under the rhythm, if any. */
  time: PartId | null;
  /** The kick under the rhythm's accents, if named beside leads. */
  kick: boolean;
}

/**
 * Who plays: leads share the fill; time parts and the kick join under them. With no lead named,
 * time parts lead, then the kick, then accent parts (unless a swell plays those: no rhythm then).
 */
export function planParts(intent: FillIntent): PartPlan {
  const of = (role: string) => intent.parts.filter((p) => KIT_PARTS[p].role === role);
  const leads = of("lead");
  const times = of("time");
  const kick = intent.parts.includes("kick");
  if (leads.length > 0) return { leads, time: times[0] ?? null, kick };
  if (times.length > 0) return { leads: times, time: null, kick };
  if (kick) return { leads: ["kick"], time: null, kick: false };
  return { leads: intent.moves.includes("swell") ? [] : of("accent"), time: null, kick: false };
}

/**
 * Pitch of a lead note: toms step around the kit (high to floor, or back up); in a fill without
 * toms a direction bends the other parts' pitch through the fill instead.
 */
function rateOf(
  part: PartId,
  intent: FillIntent,
  withToms: boolean,
  inSegment: number,
  inFill: number,
): number {
  if (part === "toms") {
    const drum = Math.min(TOM_RATES.length - 1, Math.floor(inSegment * TOM_RATES.length));
    return TOM_RATES[intent.direction === "up" ? TOM_RATES.length - 1 - drum : drum];
  }
  const rate = KIT_PARTS[part].rate;
  if (withToms) return rate;
  if (intent.direction === "down") return rate * (1.25 - 0.5 * inFill);
  if (intent.direction === "up") return rate * (0.8 + 0.5 * inFill);
  return rate;
}

function isAccent(intent: FillIntent, at: number, random: Random): boolean {
  if (intent.roll || intent.accents === "none") return false;
  if (intent.accents === "beats") return onBeat(at);
  const onHalf = Math.abs(at * 2 - Math.round(at * 2)) < 1e-6;
  return !onHalf && random.chance(0.5);
}

/** Gain of a note before its part's level. */
function gainOf(intent: FillIntent, accent: boolean, inFill: number, random: Random): number {
  if (intent.dynamics) {
    const [low, high] = intent.ghost ? RAMP.ghost : RAMP.plain;
    const along = intent.dynamics === "building" ? inFill : 1 - inFill;
    return low + (high - low) * along;
  }
  if (intent.roll) return random.between(0.58, 0.66);
  if (accent) return ACCENT_GAIN;
  const [low, high] = intent.ghost ? GHOST_GAIN : PLAIN_GAIN;
  return random.between(low, high);
}

/** Beats a note sits off its slot: feel, swing and chaos. Never before the fill's start. */
function offsetOf(intent: FillIntent, slot: number, spacing: number, random: Random): number {
  let offset = 0;
  if (intent.swing && intent.grid % 2 === 0 && slot % 2 === 1) offset += spacing / 3;
  if (intent.timing === "lazy") offset += random.between(...LAZY_BEATS);
  if (intent.timing === "pushed" && slot > 0) offset -= random.between(...PUSHED_BEATS);
  if (intent.density === "chaotic" && slot > 0) offset += random.between(0, CHAOS_BEATS);
  return offset;
}

/** The main notes of the fill, with the time layer and kick under them. */
export function placeRhythm(intent: FillIntent, random: Random): DraftStep[] {
  const spacing = slotSpacing(intent);
  const count = slotCount(intent);
  const plan = planParts(intent);
  if (plan.leads.length === 0) return [];
  const steps: DraftStep[] = [];
  for (const slot of keptSlots(intent, random)) {
    const grid = slot * spacing;
    const inFill = count > 1 ? slot / (count - 1) : 0;
    const chaotic = intent.density === "chaotic";
    const segment = chaotic
      ? Math.floor(random.next() * plan.leads.length)
      : Math.min(plan.leads.length - 1, Math.floor((slot * plan.leads.length) / count));
    const segmentStart = Math.ceil((segment * count) / plan.leads.length);
    const segmentEnd = Math.ceil(((segment + 1) * count) / plan.leads.length);
    const inSegment = chaotic ? random.next() : (slot - segmentStart) / (segmentEnd - segmentStart);
    const accent = isAccent(intent, grid, random);
    // Beside other leads, the kick takes some of the rhythm's plain notes (a linear feel).
    const kickTakes = plan.kick && !accent && slot > 0 && random.chance(chaotic ? 0.35 : 0.2);
    const part = kickTakes ? "kick" : plan.leads[segment];
    const at = Math.max(0, grid + offsetOf(intent, slot, spacing, random));
    const gain = gainOf(intent, accent, inFill, random) * KIT_PARTS[part].level;
    const withToms = plan.leads.includes("toms");
    const pitch = rateOf(part, intent, withToms, inSegment, inFill);
    const rate = pitch * (chaotic ? random.between(0.92, 1.08) : 1);
    steps.push({
      at,
      voice: KIT_PARTS[part].voice,
      gain: clamp(gain, 0.05, BELOW_BACKBEAT),
      rate,
      reverse: false,
      role: "main",
      slot,
      accent,
    });
    if (plan.kick && accent && part !== "kick") {
      steps.push({
        ...steps[steps.length - 1],
        voice: "low",
        rate: 1,
        gain: clamp(gain, 0.05, 0.85),
        role: "layer",
      });
    }
  }
  if (plan.time) steps.push(...timeLayer(intent, plan.time, random));
  return steps;
}

/** A time part on every half beat (every slot when slots are wider), under the rhythm. */
function timeLayer(intent: FillIntent, part: PartId, random: Random): DraftStep[] {
  const spacing = slotSpacing(intent);
  const every = Math.max(1, Math.round(0.5 / spacing));
  const { voice, rate, level } = KIT_PARTS[part];
  const gain = clamp(0.5 * level * (intent.ghost ? 0.6 : 1), 0.05, BELOW_BACKBEAT);
  const layer: DraftStep[] = [];
  for (let slot = 0; slot < slotCount(intent); slot += every) {
    const at = Math.max(0, slot * spacing + offsetOf(intent, slot, spacing, random));
    layer.push({ at, voice, gain, rate, reverse: false, role: "layer", slot, accent: false });
  }
  return layer;
}
