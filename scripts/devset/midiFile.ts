/**
 * A minimal standard MIDI file for fluidsynth: format 0, 960 ticks per quarter at 120 BPM (times
 * are given in seconds, so the file's tempo only sets the resolution, 0.52 ms), program changes
 * on channel 10 (the drum kit), every stroke a 31 ms note on channel 10.
 */

export interface MidiNote {
  /** Seconds from the file's start. */
  time: number;
  note: number;
  velocity: number;
}

/** A drum kit chosen from `time` on. */
export interface MidiProgram {
  time: number;
  program: number;
}

const TPQ = 960;
const BPM = 120;

function vlq(value: number): number[] {
  let rest = Math.max(0, Math.round(value));
  const bytes = [rest & 0x7f];
  rest >>= 7;
  while (rest > 0) {
    bytes.unshift((rest & 0x7f) | 0x80);
    rest >>= 7;
  }
  return bytes;
}

export function writeDrumMidi(
  notes: MidiNote[],
  programs: MidiProgram[],
): Uint8Array {
  const ticksPerSec = (TPQ * BPM) / 60;
  const events: { tick: number; order: number; bytes: number[] }[] = [];
  for (const p of programs) {
    events.push({
      tick: Math.round(p.time * ticksPerSec),
      order: -1,
      bytes: [0xc9, p.program & 0x7f],
    });
  }
  for (const n of notes) {
    const tick = Math.round(n.time * ticksPerSec);
    events.push({
      tick,
      order: 1,
      bytes: [0x99, n.note, Math.max(1, Math.min(127, n.velocity))],
    });
    events.push({ tick: tick + 60, order: 0, bytes: [0x89, n.note, 0] });
  }
  events.sort((a, b) => a.tick - b.tick || a.order - b.order);
  const usPerQuarter = Math.round(60e6 / BPM);
  const track: number[] = [
    ...[
      0,
      0xff,
      0x51,
      3,
      (usPerQuarter >> 16) & 0xff,
      (usPerQuarter >> 8) & 0xff,
      usPerQuarter & 0xff,
    ],
  ];
  let last = 0;
  for (const e of events) {
    track.push(...vlq(e.tick - last), ...e.bytes);
    last = e.tick;
  }
  track.push(...vlq(TPQ), 0xff, 0x2f, 0);
  const header = [
    0x4d,
    0x54,
    0x68,
    0x64,
    0,
    0,
    0,
    6,
    0,
    0,
    0,
    1,
    (TPQ >> 8) & 0xff,
    TPQ & 0xff,
  ];
  const len = track.length;
  const chunk = [
    0x4d,
    0x54,
    0x72,
    0x6b,
    (len >>> 24) & 0xff,
    (len >> 16) & 0xff,
    (len >> 8) & 0xff,
    len & 0xff,
  ];
  return Uint8Array.from([...header, ...chunk, ...track]);
}
