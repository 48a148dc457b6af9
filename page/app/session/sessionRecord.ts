/**
 * The page's session record: what the producer chose (the loop, its tempo and any fix, the
 * play-at tempo, the bar, the fill, the library page, the output level and its lane, the
 * Mute-track switch) as one versioned JSON text, which the native side keeps in the host's
 * project and offers back when the window opens again.
 *
 * Reading is field by field: a field that is missing, damaged or of the wrong kind starts at its
 * default, and a record from a newer version is read the same way, so whatever can be read is
 * restored and nothing fails. Pure, so the build and parse run in node.
 */
import { LIBRARY_LOOP_ID_BASE } from "../../engine/intake/loopSource.ts";
import { makeDescribedFill } from "../../engine/library/describedFill.ts";
import type { DescribedFill, FillPageId } from "../../engine/render/fillTypes.ts";

/** The version this page writes; a higher one is read field by field all the same. */
export const SESSION_RECORD_VERSION = 1;

/** Where the loop came from: a starter by its name, or a loop whose bytes the project keeps. */
export type LoopIdentity =
  | { readonly kind: "starter"; readonly name: string }
  | { readonly kind: "file" | "korvex" | "capture"; readonly name: string };

/**
 * The selected fill: a built-in one by id, one of My Fills by id (with the fill whole, so that it
 * comes back even where My Fills no longer holds it: another machine, or unstarred since), or a
 * described fill whole.
 */
export type FillChoice =
  | { readonly kind: "builtIn"; readonly id: string }
  | { readonly kind: "myFills"; readonly id: string; readonly fill?: DescribedFill }
  | { readonly kind: "described"; readonly fill: DescribedFill };

export interface SessionRecord {
  readonly loop: LoopIdentity | null;
  /** The loop's own tempo, BPM; null when it is to be settled as at a fresh load. */
  readonly loopBpm: number | null;
  /** The loop tempo was fixed by the producer (not an estimate). */
  readonly loopBpmFixed: boolean;
  readonly playAtBpm: number | null;
  readonly followHost: boolean;
  /** The chosen bar, 0-based. */
  readonly bar: number;
  readonly fill: FillChoice | null;
  readonly libraryPage: FillPageId;
  /** The output fader's position, 0..1; null keeps the stored one. */
  readonly outputPosition: number | null;
  /** The level lane's slots, 0..1 each; null without a lane. */
  readonly lane: readonly number[] | null;
  readonly laneRead: boolean;
  /** The Mute-track switch (ducking the track while previews play); null keeps the stored one. */
  readonly muteTrack: boolean | null;
}

export const DEFAULT_SESSION_RECORD: SessionRecord = {
  loop: null,
  loopBpm: null,
  loopBpmFixed: false,
  playAtBpm: null,
  followHost: true,
  bar: 0,
  fill: null,
  libraryPage: 1,
  outputPosition: null,
  lane: null,
  laneRead: true,
  muteTrack: null,
};

/** Tempi outside this range are damage, not a choice. */
const MIN_BPM = 20;
const MAX_BPM = 999;
/** Bounds on what is read, so a damaged record cannot make the page allocate much. */
const MAX_NAME_CHARS = 1024;
const MAX_LANE_SLOTS = 4096;
const MAX_BAR = 100_000;

/** A described fill as kept: its id and spec, as My Fills keeps it (the rest is made again). */
const keptFill = (fill: DescribedFill) => ({ id: fill.id, spec: fill.spec });

/** The record as the JSON text sent to the native side. */
export function serializeSessionRecord(record: SessionRecord): string {
  const { fill } = record;
  const kept =
    fill && fill.kind !== "builtIn" && fill.fill ? { ...fill, fill: keptFill(fill.fill) } : fill;
  return JSON.stringify({ version: SESSION_RECORD_VERSION, ...record, fill: kept });
}

type Fields = Record<string, unknown>;

const isObject = (value: unknown): value is Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function readName(value: unknown): string | null {
  return typeof value === "string" && value.length > 0 && value.length <= MAX_NAME_CHARS
    ? value
    : null;
}

function readBpm(value: unknown): number | null {
  return typeof value === "number" && value >= MIN_BPM && value <= MAX_BPM ? value : null;
}

function readLoop(value: unknown): LoopIdentity | null {
  if (!isObject(value)) return null;
  const name = readName(value.name);
  const kind = value.kind;
  if (name === null) return null;
  if (kind === "starter" || kind === "file" || kind === "korvex" || kind === "capture")
    return { kind, name };
  return null;
}

/** A kept described fill ({id, spec}), made again as My Fills makes its fills. */
function readDescribed(value: unknown): DescribedFill | null {
  if (!isObject(value)) return null;
  const id = readName(value.id);
  if (id === null || !isObject(value.spec)) return null;
  return makeDescribedFill(id, value.spec);
}

function readFill(value: unknown): FillChoice | null {
  if (!isObject(value)) return null;
  if (value.kind === "builtIn") {
    const id = readName(value.id);
    return id === null ? null : { kind: value.kind, id };
  }
  if (value.kind === "myFills") {
    const id = readName(value.id);
    const fill = readDescribed(value.fill);
    if (id === null) return null;
    return fill?.id === id ? { kind: "myFills", id, fill } : { kind: "myFills", id };
  }
  if (value.kind === "described") {
    const fill = readDescribed(value.fill);
    return fill && { kind: "described", fill };
  }
  return null;
}

function readLane(value: unknown): readonly number[] | null {
  if (!Array.isArray(value) || value.length === 0 || value.length > MAX_LANE_SLOTS) return null;
  return value.every((v) => typeof v === "number" && v >= 0 && v <= 1)
    ? (value as number[]).slice()
    : null;
}

function readPage(value: unknown): FillPageId | null {
  return typeof value === "number" && Number.isInteger(value) && value >= 1 && value <= 7
    ? (value as FillPageId)
    : null;
}

/**
 * The record read from `text`: every field that reads as its kind, the rest at its default.
 * Text that is not JSON, or not an object, answers the default record.
 */
export function parseSessionRecord(text: string): SessionRecord {
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return DEFAULT_SESSION_RECORD;
  }
  if (!isObject(raw)) return DEFAULT_SESSION_RECORD;
  const d = DEFAULT_SESSION_RECORD;
  const bool = (value: unknown, fallback: boolean) =>
    typeof value === "boolean" ? value : fallback;
  const bar = raw.bar;
  const position = raw.outputPosition;
  return {
    loop: readLoop(raw.loop),
    loopBpm: readBpm(raw.loopBpm),
    loopBpmFixed: bool(raw.loopBpmFixed, d.loopBpmFixed),
    playAtBpm: readBpm(raw.playAtBpm),
    followHost: bool(raw.followHost, d.followHost),
    bar:
      typeof bar === "number" && Number.isInteger(bar) && bar >= 0 && bar <= MAX_BAR ? bar : d.bar,
    fill: readFill(raw.fill),
    libraryPage: readPage(raw.libraryPage) ?? d.libraryPage,
    outputPosition:
      typeof position === "number" && position >= 0 && position <= 1 ? position : null,
    lane: readLane(raw.lane),
    laneRead: bool(raw.laneRead, d.laneRead),
    muteTrack: typeof raw.muteTrack === "boolean" ? raw.muteTrack : null,
  };
}

/** What a record is built from: the page's state at one moment, as plain values. */
export interface SessionInputs {
  /** The id of the loop the shell last handed over (its origin), or null. */
  readonly sourceId: number | null;
  /** The loaded loop's name and whether it came from a user file; null before any loop. */
  readonly loop: { readonly name: string; readonly fromFile: boolean } | null;
  readonly loopBpm: number;
  readonly loopBpmEstimated: boolean;
  readonly playAtBpm: number | null;
  readonly followHost: boolean;
  readonly bar: number;
  readonly selectedId: string;
  /** The selected fill when it is described, and whether My Fills holds it. */
  readonly described: { readonly fill: DescribedFill; readonly saved: boolean } | null;
  readonly libraryPage: FillPageId;
  readonly outputPosition: number;
  readonly lane: readonly number[] | null;
  readonly laneRead: boolean;
  readonly muteTrack: boolean;
}

function loopIdentity(inputs: SessionInputs): LoopIdentity | null {
  const { loop, sourceId } = inputs;
  if (!loop) return null;
  if (loop.fromFile || sourceId === null) return { kind: "file", name: loop.name };
  // Shell source ids: below 0 starters, library loops from the base up, captures between.
  if (sourceId < 0) return { kind: "starter", name: loop.name };
  return { kind: sourceId >= LIBRARY_LOOP_ID_BASE ? "korvex" : "capture", name: loop.name };
}

/** The record of the page's state. */
export function buildSessionRecord(inputs: SessionInputs): SessionRecord {
  const { described } = inputs;
  const fill: FillChoice = described
    ? described.saved
      ? { kind: "myFills", id: described.fill.id, fill: described.fill }
      : { kind: "described", fill: described.fill }
    : { kind: "builtIn", id: inputs.selectedId };
  return {
    loop: loopIdentity(inputs),
    loopBpm: inputs.loop ? inputs.loopBpm : null,
    loopBpmFixed: !inputs.loopBpmEstimated,
    playAtBpm: inputs.playAtBpm,
    followHost: inputs.followHost,
    bar: inputs.bar,
    fill,
    libraryPage: inputs.libraryPage,
    outputPosition: inputs.outputPosition,
    lane: inputs.lane,
    laneRead: inputs.laneRead,
    muteTrack: inputs.muteTrack,
  };
}
