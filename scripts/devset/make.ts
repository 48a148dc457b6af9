/**
 * Builds the labelled drum-loop development set under build/devset/: every pattern of
 * patterns.ts written as a MIDI file, rendered with fluidsynth through the General MIDI drum kits
 * of Debian's sound fonts at 44.1, 48 and 96 kHz, cut to a four-bar loop, saved mono or stereo,
 * quiet or loud, with the truth (every stroke's time, voice, velocity, tag) written beside it as
 * JSON; plus captures (silence, the loop repeated, cut off) with their true first downbeat.
 *
 * Needs: apt-get install fluidsynth fluid-soundfont-gm musescore-general-soundfont-small
 * timgm6mb-soundfont. Run: scripts/devset/make.sh (deterministic: same files every run).
 */
import { execFileSync } from "node:child_process";
import {
  mkdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
  existsSync,
} from "node:fs";
import { join } from "node:path";
import { readWav } from "../../page/engine/intake/wavReader.ts";
import { writeWav } from "../../page/engine/export/wavWriter.ts";
import {
  makeAudioData,
  type AudioData,
} from "../../page/engine/core/audioData.ts";
import {
  GM_VOICE,
  PATTERNS,
  SNARE_NOTES,
  type Pattern,
  type Voice,
} from "./patterns.ts";
import { writeDrumMidi, type MidiNote } from "./midiFile.ts";

const OUT = join(import.meta.dirname, "../../build/devset");
const KITS = [
  {
    id: "fluidr3",
    path: "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    programs: [0, 8, 16, 24, 25, 32],
  },
  {
    id: "musescore",
    path: "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3",
    programs: [0],
  },
  { id: "timgm", path: "/usr/share/sounds/sf2/TimGM6mb.sf2", programs: [0] },
];
const RATES = [44100, 48000, 96000];
const LOOP_BARS = 4;
/** Captures: one per this many loops. */
const CAPTURE_EVERY = 6;

export interface TruthStroke {
  time: number;
  note: number;
  voice: Voice;
  velocity: number;
  tag: string;
  /** A snare stroke with no other stroke within 50 ms. */
  snareOnly: boolean;
}

export interface TruthFile {
  file: string;
  kind: "loop" | "capture";
  pattern: string;
  kit: string;
  program: number;
  rate: number;
  channels: number;
  level: "quiet" | "loud";
  bpm: number;
  bars: number;
  /** Loops: 0. Captures: the loop's first downbeat, seconds. */
  downbeatSec: number;
  strokes: TruthStroke[];
}

/** Deterministic 0..1 values (a hashed counter, so nearby seeds give unrelated values). */
function seeded(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x9e3779b9) >>> 0;
    let z = s;
    z = Math.imul(z ^ (z >>> 16), 0x85ebca6b) >>> 0;
    z = Math.imul(z ^ (z >>> 13), 0xc2b2ae35) >>> 0;
    return ((z ^ (z >>> 16)) >>> 0) / 2 ** 32;
  };
}

/** The pattern repeated to cover `bars` bars, from `leadSec` seconds on. */
function strokesOf(
  pattern: Pattern,
  bpm: number,
  bars: number,
  leadSec: number,
) {
  const stepSec = 15 / bpm;
  const out: { time: number; note: number; velocity: number; tag: string }[] =
    [];
  for (let rep = 0; rep * pattern.bars < bars; rep++) {
    for (const s of pattern.strokes) {
      const time = leadSec + (rep * pattern.bars * 16 + s.step) * stepSec;
      out.push({ time, note: s.note, velocity: s.velocity, tag: s.tag ?? "" });
    }
  }
  return out.sort((a, b) => a.time - b.time || a.note - b.note);
}

function truthOf(
  strokes: ReturnType<typeof strokesOf>,
  endSec: number,
): TruthStroke[] {
  const kept = strokes.filter(
    (s) => s.time >= 0 && s.time < endSec && GM_VOICE[s.note],
  );
  return kept.map((s) => ({
    time: Math.round(s.time * 1e6) / 1e6,
    note: s.note,
    voice: GM_VOICE[s.note],
    velocity: s.velocity,
    tag: s.tag,
    snareOnly:
      SNARE_NOTES.has(s.note) &&
      !kept.some((o) => o !== s && Math.abs(o.time - s.time) <= 0.05),
  }));
}

function render(
  midiPath: string,
  wavPath: string,
  sf: string,
  rate: number,
): AudioData {
  execFileSync(
    "fluidsynth",
    [
      "-ni",
      "-q",
      "-C",
      "0",
      "-R",
      "0",
      "-g",
      "0.6",
      "-r",
      String(rate),
      "-O",
      "float",
      "-T",
      "wav",
    ].concat(["-F", wavPath, sf, midiPath]),
    { stdio: ["ignore", "ignore", "inherit"] },
  );
  const audio = readWav(new Uint8Array(readFileSync(wavPath)));
  if (!audio)
    throw new Error(`fluidsynth wrote no readable WAV for ${midiPath}`);
  return audio;
}

/** Samples from..to of every channel, mixed to mono when asked, scaled to the peak asked for. */
function finish(
  audio: AudioData,
  fromSec: number,
  toSec: number,
  channels: number,
  peak: number,
) {
  const rate = audio.sampleRate;
  const from = Math.round(fromSec * rate);
  const to = Math.min(audio.length, Math.round(toSec * rate));
  let chans = Array.from({ length: audio.numberOfChannels }, (_, c) =>
    audio.getChannelData(c).slice(from, to),
  );
  if (channels === 1) {
    const mono = new Float32Array(to - from);
    for (const ch of chans)
      for (let i = 0; i < mono.length; i++) mono[i] += ch[i] / chans.length;
    chans = [mono];
  }
  let max = 0;
  for (const ch of chans) for (const v of ch) max = Math.max(max, Math.abs(v));
  const gain = max > 0 ? peak / max : 1;
  for (const ch of chans) for (let i = 0; i < ch.length; i++) ch[i] *= gain;
  return makeAudioData(chans, rate);
}

/** One piece of a batch: strokes from `offsetSec` on, cut out of the batch's render later. */
interface Segment {
  offsetSec: number;
  lengthSec: number;
  notes: ReturnType<typeof strokesOf>;
  program: number;
  save: (audio: AudioData) => void;
}

/** Silence between the segments of a batch, seconds, so that every ring-out dies away. */
const GAP_SEC = 4;

function main() {
  rmSync(OUT, { recursive: true, force: true });
  const tmp = join(OUT, "tmp");
  mkdirSync(tmp, { recursive: true });
  for (const kit of KITS)
    if (!existsSync(kit.path))
      throw new Error(`missing sound font ${kit.path}`);

  const index: TruthFile[] = [];
  let n = 0;
  // One fluidsynth run per kit and rate: every loop and capture of that batch laid end to end.
  for (const [ki, kit] of KITS.entries()) {
    for (const [ri, rate] of RATES.entries()) {
      const segments: Segment[] = [];
      let cursor = 0.5;
      for (const [pi, pattern] of PATTERNS.entries()) {
        const random = seeded(1 + pi * 97 + ki * 13 + ri * 7);
        const bpm = Math.round((72 + random() * 103) * 10) / 10;
        const program = kit.programs[(pi + ri) % kit.programs.length];
        const barSec = 240 / bpm;
        const base = `${pattern.name}_${kit.id}_${program}_${rate}`;
        const common = {
          pattern: pattern.name,
          kit: kit.id,
          program,
          rate,
          bpm,
          bars: LOOP_BARS,
        };
        const save = (audio: AudioData, truth: Omit<TruthFile, "file">) => {
          const channelName = truth.channels === 1 ? "mono" : "stereo";
          const file = `${base}_${truth.kind}_${channelName}_${truth.level}.wav`;
          writeFileSync(
            join(OUT, file),
            writeWav(audio, 24, seeded(index.length + 5)),
          );
          index.push({ file, ...truth });
        };

        // The loop: five bars played, the first four kept, so the fifth bar's strokes are not
        // counted but the loop does not end in silence.
        const notes = strokesOf(pattern, bpm, LOOP_BARS + 1, 0);
        const loopSec = LOOP_BARS * barSec;
        const truth = truthOf(notes, loopSec);
        const variants: [number, "quiet" | "loud"][] =
          n % 2 === 0
            ? [
                [2, "loud"],
                [1, "quiet"],
              ]
            : [
                [1, "loud"],
                [2, "quiet"],
              ];
        segments.push({
          offsetSec: cursor,
          lengthSec: loopSec,
          notes,
          program,
          save: (audio) => {
            for (const [channels, level] of variants) {
              const peak = level === "loud" ? 0.9 : 0.03;
              const out = finish(audio, 0, loopSec, channels, peak);
              save(out, {
                kind: "loop",
                ...common,
                channels,
                level,
                downbeatSec: 0,
                strokes: truth,
              });
            }
          },
        });
        cursor += (LOOP_BARS + 1) * barSec + GAP_SEC;

        // A capture: silence, the loop played twice and a part more, cut off mid-bar.
        if (n % CAPTURE_EVERY === 0) {
          const lead = Math.round((0.3 + random() * 1.5) * 1000) / 1000;
          const playedBars = 2 * LOOP_BARS + 0.3 + random() * 0.6;
          const capNotes = strokesOf(pattern, bpm, Math.ceil(playedBars), lead);
          const endSec = lead + playedBars * barSec;
          segments.push({
            offsetSec: cursor,
            lengthSec: endSec,
            notes: capNotes,
            program,
            save: (audio) => {
              const out = finish(audio, 0, endSec, 2, 0.8);
              const strokes = truthOf(capNotes, endSec);
              save(out, {
                kind: "capture",
                ...common,
                channels: 2,
                level: "loud",
                downbeatSec: lead,
                strokes,
              });
            },
          });
          cursor += endSec + barSec + GAP_SEC;
        }
        n++;
      }

      const midi = join(tmp, `${kit.id}_${rate}.mid`);
      const allNotes: MidiNote[] = segments.flatMap((g) =>
        g.notes.map((s) => ({ ...s, time: s.time + g.offsetSec })),
      );
      const programs = segments.map((g) => ({
        time: g.offsetSec - 0.2,
        program: g.program,
      }));
      writeFileSync(midi, writeDrumMidi(allNotes, programs));
      const audio = render(
        midi,
        join(tmp, `${kit.id}_${rate}.wav`),
        kit.path,
        rate,
      );
      for (const g of segments)
        g.save(slice(audio, g.offsetSec, g.offsetSec + g.lengthSec + 0.01));
    }
  }
  rmSync(tmp, { recursive: true, force: true });
  writeFileSync(join(OUT, "index.json"), JSON.stringify(index, null, 1));
  const strokes = index.reduce((sum, f) => sum + f.strokes.length, 0);
  console.log(
    `devset: ${index.length} files, ${strokes} labelled strokes in ${OUT}`,
  );
}

/** Seconds from..to of every channel. */
function slice(audio: AudioData, fromSec: number, toSec: number): AudioData {
  const rate = audio.sampleRate;
  const from = Math.round(fromSec * rate);
  const to = Math.min(audio.length, Math.round(toSec * rate));
  const chans = Array.from({ length: audio.numberOfChannels }, (_, c) =>
    audio.getChannelData(c).slice(from, to),
  );
  return makeAudioData(chans, rate);
}

main();
