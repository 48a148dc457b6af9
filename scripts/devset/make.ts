/**
 * Builds the labelled drum-loop development set under build/devset/: every pattern of
 * patterns.ts written as a MIDI file, rendered with fluidsynth through the General MIDI drum kits
 * of Debian's sound fonts at 44.1, 48 and 96 kHz, cut to a four-bar loop, saved mono or stereo,
 * quiet or loud, with the truth (every stroke's time, voice, velocity, tag) written beside it as
 * JSON; plus captures (silence, the loop repeated, cut off) with their true first downbeat.
 *
 * Kits of another character join them: the GUS patch kit of Debian's freepats played through
 * TiMidity, and two kits mixed here from the recorded drum_* and elec_* one-shots of Debian's
 * sonic-pi-samples (hard and soft layers, small level and pitch changes per stroke, so no two
 * strokes are the same). Those kits, and the patterns of MORE_PATTERNS, make loops of 1, 2 or 4
 * bars, some of them trimmed a little short, one file per loop.
 *
 * Needs (make.sh installs them): fluidsynth fluid-soundfont-gm musescore-general-soundfont-small
 * timgm6mb-soundfont timidity freepats sonic-pi-samples sox. Run: scripts/devset/make.sh
 * (deterministic: same files every run). DEVSET_DIR=<folder> writes the set there instead.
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
  MORE_PATTERNS,
  PATTERNS,
  SNARE_NOTES,
  type Pattern,
  type Voice,
} from "./patterns.ts";
import { writeDrumMidi, type MidiNote } from "./midiFile.ts";

const OUT =
  process.env.DEVSET_DIR ?? join(import.meta.dirname, "../../build/devset");

/** How a kit is played: a sound font through fluidsynth, GUS patches through TiMidity, or one-shots mixed here. */
type Kit =
  | {
      id: string;
      kind: "sf";
      path: string;
      programs: number[];
      rates: number[];
    }
  | { id: string; kind: "gus"; config: string; rates: number[] }
  | { id: string; kind: "oneshots"; samples: SampleMap; rates: number[] };

/** General MIDI note → one-shot files [hard, soft] under SONIC_PI, and a level (peak 1 = 1). */
type SampleMap = Record<
  number,
  {
    files: [string, string];
    level: number;
    pan: number;
    /** Seconds: the one-shot dies away with this time constant (a cymbal played as a closed hat). */
    decaySec?: number;
  }
>;

const SONIC_PI = "/usr/share/sonic-pi/samples";
const RATES = [44100, 48000, 96000];
const NEW_KIT_RATES = [44100, 48000];

function oneShots(
  rows: [number[], string, string, number, number, number?][],
): SampleMap {
  const map: SampleMap = {};
  for (const [notes, hard, soft, level, pan, decaySec] of rows)
    for (const note of notes)
      map[note] = { files: [hard, soft], level, pan, decaySec };
  return map;
}

const KITS: Kit[] = [
  {
    id: "fluidr3",
    kind: "sf",
    path: "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    programs: [0, 8, 16, 24, 25, 32],
    rates: RATES,
  },
  {
    id: "musescore",
    kind: "sf",
    path: "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3",
    programs: [0],
    rates: RATES,
  },
  {
    id: "timgm",
    kind: "sf",
    path: "/usr/share/sounds/sf2/TimGM6mb.sf2",
    programs: [0],
    rates: RATES,
  },
  {
    id: "freepats",
    kind: "gus",
    config: "/etc/timidity/freepats.cfg",
    rates: NEW_KIT_RATES,
  },
  {
    id: "spdrum",
    kind: "oneshots",
    rates: NEW_KIT_RATES,
    samples: oneShots([
      [[35, 36], "drum_heavy_kick", "drum_bass_soft", 1, 0],
      [[38, 40], "drum_snare_hard", "drum_snare_soft", 0.85, 0.1],
      [[37, 39], "drum_snare_soft", "drum_snare_soft", 0.5, 0.1],
      [[41, 43], "drum_tom_lo_hard", "drum_tom_lo_soft", 0.8, 0.3],
      [[45, 47], "drum_tom_mid_hard", "drum_tom_mid_soft", 0.8, 0],
      [[48, 50], "drum_tom_hi_hard", "drum_tom_hi_soft", 0.8, -0.3],
      [[56], "drum_cowbell", "drum_cowbell", 0.45, -0.2],
      [[42], "drum_cymbal_closed", "drum_cymbal_closed", 0.45, -0.4],
      [[44, 69, 70], "drum_cymbal_pedal", "drum_cymbal_pedal", 0.4, -0.4],
      [[46], "drum_cymbal_open", "drum_cymbal_open", 0.45, -0.4],
      [[49, 57], "drum_cymbal_hard", "drum_splash_hard", 0.55, 0.5],
      [[51, 54], "drum_cymbal_soft", "drum_splash_soft", 0.45, 0.5],
    ]),
  },
  {
    id: "spelec",
    kind: "oneshots",
    rates: NEW_KIT_RATES,
    samples: oneShots([
      [[35, 36], "elec_hollow_kick", "elec_soft_kick", 1, 0],
      [[38], "elec_snare", "elec_mid_snare", 0.8, 0],
      [[40], "elec_hi_snare", "elec_lo_snare", 0.8, 0],
      [[37], "elec_tick", "elec_wood", 0.5, 0.2],
      [[39], "elec_filt_snare", "elec_filt_snare", 0.7, 0],
      [[41, 43, 45, 47, 48, 50], "elec_fuzz_tom", "elec_fuzz_tom", 0.7, 0.2],
      [[56], "drum_cowbell", "drum_cowbell", 0.45, -0.2],
      [[42, 44], "elec_cymbal", "elec_cymbal", 0.45, -0.3, 0.05],
      [[69, 70], "elec_cymbal", "elec_cymbal", 0.4, -0.3, 0.025],
      [[46, 49, 51, 54, 57], "elec_cymbal", "elec_cymbal", 0.45, 0.3],
    ]),
  },
];
const LOOP_BARS = 4;
/** Loop lengths, bars, for the added kits and patterns. */
const MORE_LOOP_BARS = [1, 2, 4];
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

function readRendered(wavPath: string, what: string): AudioData {
  const audio = readWav(new Uint8Array(readFileSync(wavPath)));
  if (!audio) throw new Error(`${what} wrote no readable WAV at ${wavPath}`);
  return audio;
}

/** A General MIDI drum file played through a sound font by fluidsynth. */
function renderSoundFont(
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
  return readRendered(wavPath, "fluidsynth");
}

/** The same through GUS patches by TiMidity (leading silence kept, no reverb or chorus). */
function renderGus(
  midiPath: string,
  wavPath: string,
  config: string,
  rate: number,
): AudioData {
  execFileSync(
    "timidity",
    [
      "-c",
      config,
      "--preserve-silence",
      "-EFreverb=d",
      "-EFchorus=d",
      "-s",
      String(rate),
      "-Ow",
      "-o",
      wavPath,
      midiPath,
    ],
    { stdio: ["ignore", "ignore", "inherit"] },
  );
  return readRendered(wavPath, "timidity");
}

/** One-shot files decoded once per rate (sox), each scaled to a peak of 1. */
const oneShotCache = new Map<string, Float32Array[]>();
function oneShot(name: string, rate: number, tmp: string): Float32Array[] {
  const key = `${name}@${rate}`;
  const cached = oneShotCache.get(key);
  if (cached) return cached;
  const wav = join(tmp, `${key}.wav`);
  execFileSync(
    "sox",
    [
      join(SONIC_PI, `${name}.flac`),
      "-e",
      "floating-point",
      "-b",
      "32",
      wav,
      "rate",
      "-v",
      String(rate),
    ],
    { stdio: ["ignore", "ignore", "inherit"] },
  );
  const audio = readRendered(wav, "sox");
  const chans = Array.from({ length: audio.numberOfChannels }, (_, c) =>
    audio.getChannelData(c).slice(),
  );
  let max = 0;
  for (const ch of chans) for (const v of ch) max = Math.max(max, Math.abs(v));
  for (const ch of chans) for (let i = 0; i < ch.length; i++) ch[i] /= max || 1;
  oneShotCache.set(key, chans);
  return chans;
}

/** Open hi-hat notes, and the closed and pedal notes that stop them. */
const OPEN_HAT_NOTES = [46];
const CLOSING_HAT_NOTES = [42, 44];
const CHOKE_SEC = 0.012;

/**
 * Strokes mixed from one-shots into a stereo buffer: the hard layer from velocity 80 up (the soft
 * one below, either one between 70 and 90), level (velocity ÷ 127)² times the note's level, each
 * stroke ±1 dB and ±1.5 % in pitch at random, so that repeated strokes differ as a drummer's do;
 * an open hat stops (over 12 ms) at the next closed or pedal hat.
 */
function renderOneShots(
  notes: MidiNote[],
  samples: SampleMap,
  rate: number,
  tmp: string,
  seed: number,
): AudioData {
  const random = seeded(seed);
  const end = Math.max(0, ...notes.map((n) => n.time)) + 6;
  // A hi-hat is one instrument: a closed or pedal stroke stops an open one still sounding
  // (over CHOKE_SEC), as a drummer's foot does and as the sound fonts' exclusive class does.
  const chokeAt = (n: MidiNote) => {
    if (!OPEN_HAT_NOTES.includes(n.note)) return Infinity;
    let next = Infinity;
    for (const o of notes)
      if (o.time > n.time && CLOSING_HAT_NOTES.includes(o.note))
        next = Math.min(next, o.time);
    return next;
  };
  const out = [
    new Float32Array(Math.ceil(end * rate)),
    new Float32Array(Math.ceil(end * rate)),
  ];
  for (const n of notes) {
    const map = samples[n.note];
    if (!map) continue;
    const hard = n.velocity >= 90 || (n.velocity >= 70 && random() < 0.5);
    const shot = oneShot(map.files[hard ? 0 : 1], rate, tmp);
    const gain =
      (n.velocity / 127) ** 2 * map.level * 10 ** ((random() - 0.5) / 10);
    const step = 1 + (random() - 0.5) * 0.03;
    const at = Math.round(n.time * rate);
    const choke = chokeAt(n);
    const chokeFrom = Math.round((choke - n.time) * rate);
    const chokeLength = Math.round(CHOKE_SEC * rate);
    const length = Math.min(
      Math.floor((shot[0].length - 1) / step),
      chokeFrom + chokeLength,
    );
    for (let c = 0; c < 2; c++) {
      const src = shot[Math.min(c, shot.length - 1)];
      const g = gain * (c === 0 ? 1 - map.pan / 2 : 1 + map.pan / 2);
      const dst = out[c];
      const fade = map.decaySec ? Math.exp(-1 / (map.decaySec * rate)) : 1;
      let env = 1;
      for (let i = 0; i < length && at + i < dst.length; i++, env *= fade) {
        const x = i * step;
        const k = Math.floor(x);
        const choked = i < chokeFrom ? 1 : 1 - (i - chokeFrom) / chokeLength;
        dst[at + i] +=
          g *
          env *
          choked *
          (src[k] + (x - k) * ((src[k + 1] ?? src[k]) - src[k]));
      }
    }
  }
  return makeAudioData(out, rate);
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

/** Channels and level of the one file made of each added loop, in turn. */
const ONE_VARIANT: [number, "quiet" | "loud"][] = [
  [1, "loud"],
  [2, "quiet"],
  [2, "loud"],
  [1, "quiet"],
];

function main() {
  rmSync(OUT, { recursive: true, force: true });
  const tmp = join(OUT, "tmp");
  mkdirSync(tmp, { recursive: true });
  for (const kit of KITS) {
    const need =
      kit.kind === "sf"
        ? [kit.path]
        : kit.kind === "gus"
          ? [kit.config]
          : [
              ...new Set(Object.values(kit.samples).flatMap((s) => s.files)),
            ].map((f) => join(SONIC_PI, `${f}.flac`));
    for (const path of need)
      if (!existsSync(path))
        throw new Error(`missing ${path} for kit ${kit.id}`);
  }

  const index: TruthFile[] = [];
  // n counts the General MIDI kits' first patterns (made as before: four bars, two files each),
  // m the added loops.
  let n = 0;
  let m = 0;
  const allPatterns = [...PATTERNS, ...MORE_PATTERNS];
  // One render per kit and rate: every loop and capture of that batch laid end to end.
  for (const [ki, kit] of KITS.entries()) {
    for (const [ri, rate] of kit.rates.entries()) {
      const segments: Segment[] = [];
      let cursor = 0.5;
      for (const [pi, pattern] of allPatterns.entries()) {
        const random = seeded(1 + pi * 97 + ki * 13 + ri * 7);
        const [lo, hi] = pattern.tempo ?? [72, 175];
        const bpm = Math.round((lo + random() * (hi - lo)) * 10) / 10;
        const varied = kit.kind !== "sf" || pi >= PATTERNS.length;
        const program =
          kit.kind === "sf" ? kit.programs[(pi + ri) % kit.programs.length] : 0;
        const barSec = 240 / bpm;
        let loopBars = LOOP_BARS;
        let trimSec = 0;
        if (varied) {
          const lengths = MORE_LOOP_BARS.filter((b) => b >= pattern.bars);
          loopBars = lengths[Math.floor(random() * lengths.length)];
          const trimmed = m % 3 === 2;
          const trim = 0.008 + random() * 0.022;
          if (trimmed) trimSec = trim;
        }
        const counter = varied ? m : n;
        const base = `${pattern.name}_${kit.id}_${program}_${rate}`;
        const common = {
          pattern: pattern.name,
          kit: kit.id,
          program,
          rate,
          bpm,
          bars: loopBars,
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

        // The loop: one bar more played than kept, so the bar after is not counted but the loop
        // does not end in silence. A trimmed loop ends trimSec early.
        const notes = strokesOf(pattern, bpm, loopBars + 1, 0);
        const loopSec = loopBars * barSec - trimSec;
        const truth = truthOf(notes, loopSec);
        const variants: [number, "quiet" | "loud"][] = varied
          ? [ONE_VARIANT[m % ONE_VARIANT.length]]
          : n % 2 === 0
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
        cursor += (loopBars + 1) * barSec + GAP_SEC;

        // A capture: silence, the loop played twice and a part more, cut off mid-bar.
        if (counter % CAPTURE_EVERY === 0) {
          const lead = Math.round((0.3 + random() * 1.5) * 1000) / 1000;
          const playedBars = 2 * loopBars + 0.3 + random() * 0.6;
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
        if (varied) m++;
        else n++;
      }

      const allNotes: MidiNote[] = segments.flatMap((g) =>
        g.notes.map((s) => ({ ...s, time: s.time + g.offsetSec })),
      );
      let audio: AudioData;
      if (kit.kind === "oneshots") {
        audio = renderOneShots(
          allNotes,
          kit.samples,
          rate,
          tmp,
          11 + ki * 5 + ri,
        );
      } else {
        const midi = join(tmp, `${kit.id}_${rate}.mid`);
        const programs = segments.map((g) => ({
          time: g.offsetSec - 0.2,
          program: g.program,
        }));
        writeFileSync(midi, writeDrumMidi(allNotes, programs));
        const wav = join(tmp, `${kit.id}_${rate}.wav`);
        audio =
          kit.kind === "sf"
            ? renderSoundFont(midi, wav, kit.path, rate)
            : renderGus(midi, wav, kit.config, rate);
      }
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
