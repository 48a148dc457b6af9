/**
 * The standard MIDI file writer: format 0, one track, 960 ticks per quarter note, every hit a
 * 32nd-note long note on channel 10 at its unquantized time.
 */
import type { DrumMap } from "./drumMaps.ts";
import type { VoiceBand } from "../core/hit.ts";

/** A hit as the writer reads it; analysis hits and fill steps both become these. */
export interface MidiHit {
  /** Seconds from the file's start. */
  time: number;
  /** The primary voice, used when `voices` is empty. */
  band: VoiceBand;
  voices: readonly VoiceBand[];
  /** Velocity per voice; a voice without one takes `velocity`. */
  vels: Partial<Record<VoiceBand, number>>;
  velocity: number;
}

export const TICKS_PER_QUARTER = 960;
const TICKS_PER_BAR = 4 * TICKS_PER_QUARTER;
/** Every note lasts a 32nd note. */
const NOTE_TICKS = TICKS_PER_QUARTER / 8;
const NOTE_ON = 0x99;
const NOTE_OFF = 0x89;
/** Track names are cut to this many characters. */
const TRACK_NAME_CHARS = 60;

interface MidiEvent {
  tick: number;
  bytes: number[];
}

/** A MIDI variable-length quantity: 7 bits a byte, most significant first, top bit on all but the last. */
export function variableLength(value: number): number[] {
  let rest = Math.max(0, Math.floor(value));
  const bytes = [rest & 0x7f];
  rest = Math.floor(rest / 128);
  while (rest > 0) {
    bytes.unshift((rest & 0x7f) | 0x80);
    rest = Math.floor(rest / 128);
  }
  return bytes;
}

/** The notes of one hit: each voice's note once, with the largest velocity landing on it. */
function notesOfHit(hit: MidiHit, map: DrumMap): Map<number, number> {
  const notes = new Map<number, number>();
  const voices = hit.voices.length > 0 ? hit.voices : [hit.band];
  for (const voice of voices) {
    const note = map.notes[voice];
    if (note === undefined) continue;
    const velocity = hit.vels[voice] ?? hit.velocity;
    notes.set(note, Math.max(notes.get(note) ?? 0, velocity));
  }
  return notes;
}

function bigEndian(value: number, bytes: number): number[] {
  return Array.from({ length: bytes }, (_, k) => Math.floor(value / 256 ** (bytes - 1 - k)) & 0xff);
}

/**
 * A standard MIDI file of the hits at this tempo, `durationSec` long in whole bars (at least one).
 * Track name characters are written as the low 7 bits of their code (60 at most).
 */
export function writeMidi(
  bpm: number,
  hits: readonly MidiHit[],
  durationSec: number,
  map: DrumMap,
  trackName: string,
): Uint8Array {
  const ticksPerSec = (bpm / 60) * TICKS_PER_QUARTER;
  const endTick = Math.max(
    TICKS_PER_BAR,
    Math.ceil(Math.round(durationSec * ticksPerSec) / TICKS_PER_BAR) * TICKS_PER_BAR,
  );
  const events: MidiEvent[] = [];
  for (const hit of hits) {
    const tick = Math.max(0, Math.round(hit.time * ticksPerSec));
    for (const [note, velocity] of notesOfHit(hit, map)) {
      events.push({ tick, bytes: [NOTE_ON, note, velocity] });
      // Never before its own note-on, even for a hit placed past the end.
      events.push({
        tick: Math.max(tick, Math.min(tick + NOTE_TICKS, endTick)),
        bytes: [NOTE_OFF, note, 0],
      });
    }
  }
  events.sort((a, b) => a.tick - b.tick);

  const nameUnits = trackName.slice(0, TRACK_NAME_CHARS);
  const tempo = Math.round(60000000 / bpm);
  const track: number[] = [
    ...[0, 0xff, 0x03, ...variableLength(nameUnits.length), ...asciiUnits(nameUnits)],
    ...[0, 0xff, 0x51, 0x03, ...bigEndian(tempo, 3)],
    ...[0, 0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08],
  ];
  let lastTick = 0;
  for (const event of events) {
    track.push(...variableLength(event.tick - lastTick), ...event.bytes);
    lastTick = event.tick;
  }
  track.push(...variableLength(Math.max(0, endTick - lastTick)), 0xff, 0x2f, 0x00);

  const header = [
    ...asciiUnits("MThd"),
    ...bigEndian(6, 4),
    0,
    0,
    0,
    1,
    ...bigEndian(TICKS_PER_QUARTER, 2),
  ];
  return Uint8Array.from([
    ...header,
    ...asciiUnits("MTrk"),
    ...bigEndian(track.length, 4),
    ...track,
  ]);
}

/** Each UTF-16 code unit of the text as its low 7 bits. */
function asciiUnits(text: string): number[] {
  return Array.from({ length: text.length }, (_, k) => text.charCodeAt(k) & 0x7f);
}
