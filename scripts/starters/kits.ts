/**
 * The sampled drum kits the starter loops are played on, all from Debian's `hydrogen-drumkits`
 * package, and the loading of their samples through sox (stereo 32-bit float at 48 kHz).
 *
 * Only kits whose licence lets the mixed loops be shipped with the program are listed: one in
 * the public domain (CC0), one under CC-BY 3.0 (credited in README.md) and one under the GPL with
 * an exception for compositions made from its samples.
 */
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";

export const KIT_ROOT = "/usr/share/hydrogen/data/drumkits";
export const RATE_HZ = 48000;

/** One sample of a voice; `upTo` is the highest velocity (0..1) it is chosen for. */
export interface Layer {
  readonly file: string;
  readonly upTo?: number;
}

export interface Voice {
  /** Velocity layers, softest first; the last one takes everything above the others. */
  readonly layers: readonly Layer[];
  /** Linear gain at full velocity. */
  readonly gain: number;
  /** Balance, −1 left .. +1 right. */
  readonly pan: number;
  /** Voices of one choke group cut each other off (closed, pedal and open hats). */
  readonly choke?: string;
  /** sox effects applied to every layer as it is loaded (equalising a voice for the mix). */
  readonly effects?: readonly string[];
}

export interface Kit {
  readonly id: KitId;
  /** Folder under KIT_ROOT. */
  readonly folder: string;
  readonly credit: string;
  readonly licence: string;
  readonly voices: Readonly<Record<string, Voice>>;
}

export type KitId = "colombo" | "rumpf" | "audiophob";

const v = (
  layers: string | Layer[],
  gain: number,
  pan = 0,
  choke?: string,
  effects?: string[],
): Voice => ({
  layers: typeof layers === "string" ? [{ file: layers }] : layers,
  gain,
  pan,
  choke,
  effects,
});

export const KITS: Readonly<Record<KitId, Kit>> = {
  // Acoustic kit recorded with several microphones; 44.1 kHz FLAC.
  colombo: {
    id: "colombo",
    folder: "ColomboAcousticDrumkit",
    credit: "Colombo Acoustic Drumkit, © 2006 Marcos Guglielmetti",
    licence: "GPL-2+ with an exception for compositions that use the samples",
    voices: {
      kick: v(
        [
          { file: "bassdrum-4mics-br-stereo-soft4.flac", upTo: 0.5 },
          { file: "bassdrum-4mics-br-stereo-soft2.flac", upTo: 0.8 },
          { file: "bassdrum-4mics-br-stereo-normal3.flac" },
        ],
        1.0,
        0,
        undefined,
        ["lowpass", "-2", "2500"],
      ),
      snare: v(
        [
          { file: "snare-opaque-normal-mic-normal_shot3.flac", upTo: 0.5 },
          { file: "snare-opaque-normal-mic-normal_shot2.flac", upTo: 0.78 },
          { file: "snare-opaque-normal-mic-rimshot6.flac" },
        ],
        1.0,
        0.05,
      ),
      rim: v("stick-rim-9.flac", 0.45, 0.05),
      hat: v(
        [
          { file: "hihat-closed-6.flac", upTo: 0.5 },
          { file: "hihat-closed-1.flac", upTo: 0.85 },
          { file: "hihat-closed-4.flac" },
        ],
        0.55,
        0.3,
        "hat",
      ),
      hatHalf: v("hihat-semi-open-2.flac", 0.4, 0.3, "hat"),
      hatOpen: v("hihat-open-5.flac", 0.35, 0.3, "hat"),
      ride: v("crash20i__ride4.flac", 0.5, -0.35),
      rideBell: v("crash20i__ride-cup1.flac", 0.4, -0.35),
      crash: v("crash16i__crash1.flac", 0.45, -0.45),
      tomHi: v("tom-hi-1.flac", 0.6, 0.2),
      tomMid: v("tom-mid-1.flac", 0.6, -0.1),
      tomLo: v("tom-low-1.flac", 0.7, -0.3),
    },
  },
  // Analog drum machine sounds; 48 kHz 24-bit FLAC. Voices as the kit maps them, except the
  // open hat, which is a longer sample of the same folder.
  rumpf: {
    id: "rumpf",
    folder: "rumpf_kit_z01_h2",
    credit: "rumpf_kit_z01, Emanuel Rumpf",
    licence: "CC-BY-3.0",
    voices: {
      kick: v("beats_06-38.flac", 1.0),
      kickShort: v("beats_07-20.flac", 0.8),
      snare: v("beats_01-21.flac", 0.9, 0.05),
      clap: v("beats_01-26.flac", 0.7, -0.1),
      rim: v("beats_09-12.flac", 0.5, 0.1),
      hat: v("beats_09-10.flac", 0.45, 0.25, "hat"),
      pedal: v("beats_06-28.flac", 0.4, 0.25, "hat"),
      hatOpen: v("beats_09-11.flac", 0.35, 0.25, "hat"),
      tomLo: v("beats_08-17.flac", 0.6, -0.3),
      tomHi: v("beats_08-19.flac", 0.5, 0.25),
      cowbell: v("beats_08-32.flac", 0.3, -0.2),
      crash: v("beats_06-43.flac", 0.4, -0.4),
    },
  },
  // Electronic and lo-fi one-shots collected into a kit and placed in the public domain; mostly
  // 44.1 kHz 16-bit WAV.
  audiophob: {
    id: "audiophob",
    folder: "Audiophob",
    credit: "Audiophob kit, soundcloud.com/audiophobdubstep",
    licence: "CC0-1.0",
    voices: {
      kick: v("86335__zgump__tom-0105.wav", 0.9),
      snare: v("25671__walter-odington__garage-city-snare-snappy.wav", 0.55, 0.05),
      snare8bit: v("124382__cubix__8bit-snare.wav", 0.45, -0.05),
      clap: v("29800__stomachache__3.wav", 0.8, -0.1),
      rim: v("16336__sstokes__ss-ht-crunchtime.wav", 0.35, 0.1),
      hat: v("116973__cbeeching__hat-light.wav", 0.5, 0.25, "hat"),
      shaker: v("156272__dayvonjersen__fxshake5.wav", 0.5, -0.3),
      hatOpen: v("104227__minorr__hhat-paiste-302-14-open-p.wav", 0.45, 0.25, "hat"),
      sub: v("122557__anillogic__trimo-c3.wav", 0.3),
      tomLo: v("99930__menegass__noise-tom0.wav", 0.3, -0.25),
      tomHi: v("101450__menegass__tomh.wav", 0.35, 0.25),
    },
  },
};

/** A decoded sample: left and right channels at RATE_HZ. */
export interface Sample {
  readonly left: Float32Array;
  readonly right: Float32Array;
}

const cache = new Map<string, Sample>();

/** Reads one sample file of a kit through sox as stereo float at RATE_HZ (mono is duplicated). */
export function loadSample(kit: Kit, file: string, effects: readonly string[] = []): Sample {
  const path = join(KIT_ROOT, kit.folder, file);
  const key = [path, ...effects].join(" ");
  const cached = cache.get(key);
  if (cached) return cached;
  if (!existsSync(path)) {
    throw new Error(`${path} is missing: install Debian's hydrogen-drumkits package`);
  }
  const raw = execFileSync(
    "sox",
    ["-V1", path, "-t", "raw", "-e", "floating-point", "-b", "32", "-L"].concat(
      ["-c", "2", "-r", String(RATE_HZ), "-"],
      effects,
    ),
    { maxBuffer: 1 << 28 },
  );
  // Copied so that the floats start on a 4-byte boundary whatever pool the output came from.
  const interleaved = new Float32Array(Uint8Array.from(raw).buffer);
  const frames = interleaved.length >> 1;
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  for (let i = 0; i < frames; i++) {
    left[i] = interleaved[2 * i];
    right[i] = interleaved[2 * i + 1];
  }
  const sample = { left, right };
  cache.set(key, sample);
  return sample;
}

/** The layer of a voice that plays at a velocity. */
export function layerFor(voice: Voice, velocity: number): Layer {
  return (
    voice.layers.find((l) => l.upTo !== undefined && velocity <= l.upTo) ?? voice.layers.at(-1)!
  );
}
