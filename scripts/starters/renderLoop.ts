/**
 * Plays a written drum pattern on a sampled kit, the way a drummer (or a drum machine with a
 * little swing) would: each step gets a seeded random nudge in time and velocity, every voice a
 * steady lean ahead of or behind the beat, hats choke each other, and whatever rings past the
 * loop's end is folded back onto its start so that the loop repeats without a seam.
 */
import { KITS, RATE_HZ, layerFor, loadSample, type KitId } from "./kits.ts";

/** Velocities written in a pattern lane; "." is a rest. */
const VELOCITY: Readonly<Record<string, number>> = {
  X: 1.0,
  x: 0.82,
  o: 0.62,
  g: 0.36,
  ",": 0.22,
};

export interface LoopPattern {
  /** File name under page/assets/starters/. */
  readonly file: string;
  /** "Name — player or style". */
  readonly title: string;
  readonly bpm: number;
  readonly bars: 2 | 4;
  readonly kit: KitId;
  /** Steps per bar: 16 (sixteenths) or 12 (eighth-note triplets). */
  readonly grid: 16 | 12;
  /** How late every second step lands, as a fraction of a step (sixteenth swing). */
  readonly swing: number;
  /** Steady lean of a voice against the grid, milliseconds (negative: ahead). */
  readonly feelMs?: Readonly<Record<string, number>>;
  /** Standard deviation of the random timing nudge, milliseconds. */
  readonly jitterMs: number;
  /** Standard deviation of the random velocity change, relative. */
  readonly velocityJitter: number;
  readonly seed: number;
  /** Per voice of the kit, one string of `grid` steps per bar; fewer strings repeat. */
  readonly lanes: Readonly<Record<string, readonly string[]>>;
}

/** A played loop: stereo float channels, exactly `bars` bars long. */
export interface RenderedLoop {
  readonly left: Float32Array;
  readonly right: Float32Array;
}

/** Loop length in frames: the nearest whole frame to bars × 240 ÷ bpm seconds. */
export function loopFrames(pattern: Pick<LoopPattern, "bars" | "bpm">): number {
  return Math.round(((pattern.bars * 240) / pattern.bpm) * RATE_HZ);
}

/** Peak level the loops are scaled to: −1 dBFS. */
const PEAK = 0.891;
/** Length of the fade that cuts off a choked hat, frames. */
const CHOKE_FRAMES = Math.round(0.012 * RATE_HZ);

export interface Note {
  readonly voice: string;
  readonly at: number;
  readonly velocity: number;
}

export function renderLoop(pattern: LoopPattern): RenderedLoop {
  const kit = KITS[pattern.kit];
  const total = loopFrames(pattern);
  const notes = placeNotes(pattern, total);

  // Played into a longer buffer first; the part past the loop end is folded back afterwards.
  let longest = 0;
  for (const voice of Object.values(kit.voices)) {
    for (const layer of voice.layers) {
      longest = Math.max(longest, loadSample(kit, layer.file, voice.effects).left.length);
    }
  }
  const left = new Float64Array(total + longest);
  const right = new Float64Array(total + longest);

  // The next hit of the same choke group ends a ringing hat (an open hat closed by the pedal).
  const ends = notes.map((note, i) => {
    const group = kit.voices[note.voice].choke;
    if (!group) return Infinity;
    const sameGroup = (n: Note) => kit.voices[n.voice].choke === group;
    const next = notes.slice(i + 1).find(sameGroup);
    if (next) return next.at;
    // The last one of the loop is cut by the first one of the next time round.
    const first = notes.find(sameGroup);
    return first ? first.at + total : Infinity;
  });

  notes.forEach((note, i) => {
    const voice = kit.voices[note.voice];
    const sample = loadSample(kit, layerFor(voice, note.velocity).file, voice.effects);
    // Velocity to level: a soft curve, so ghost notes sit well under the accents.
    const level = voice.gain * Math.pow(note.velocity, 1.6);
    const gainL = level * Math.min(1, 1 - voice.pan);
    const gainR = level * Math.min(1, 1 + voice.pan);
    const stop = Math.min(sample.left.length, ends[i] - note.at + CHOKE_FRAMES);
    for (let k = 0; k < stop; k++) {
      const fade =
        k > stop - CHOKE_FRAMES && stop < sample.left.length ? (stop - k) / CHOKE_FRAMES : 1;
      left[note.at + k] += sample.left[k] * gainL * fade;
      right[note.at + k] += sample.right[k] * gainR * fade;
    }
  });

  const outL = new Float32Array(total);
  const outR = new Float32Array(total);
  for (let k = 0; k < left.length; k++) {
    outL[k % total] += left[k];
    outR[k % total] += right[k];
  }
  let peak = 0;
  for (let k = 0; k < total; k++) peak = Math.max(peak, Math.abs(outL[k]), Math.abs(outR[k]));
  const scale = peak > 0 ? PEAK / peak : 1;
  for (let k = 0; k < total; k++) {
    outL[k] *= scale;
    outR[k] *= scale;
  }
  return { left: outL, right: outR };
}

/** Every written step as a note in frames, humanised; sorted by time. */
export function placeNotes(pattern: LoopPattern, total: number): Note[] {
  const random = mulberry32(pattern.seed);
  const gauss = () => {
    // Box–Muller, clipped at 2.5 standard deviations so that no hit wanders off its step.
    const u = Math.max(1e-9, random());
    const z = Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * random());
    return Math.max(-2.5, Math.min(2.5, z));
  };
  const stepFrames = ((240 / pattern.bpm) * RATE_HZ) / pattern.grid;
  const notes: Note[] = [];
  for (const [voice, bars] of Object.entries(pattern.lanes)) {
    if (!KITS[pattern.kit].voices[voice]) throw new Error(`${pattern.file}: no voice ${voice}`);
    for (let bar = 0; bar < pattern.bars; bar++) {
      const steps = bars[bar % bars.length].replace(/ /g, "");
      if (steps.length !== pattern.grid) {
        throw new Error(`${pattern.file}: ${voice} bar ${bar + 1} has ${steps.length} steps`);
      }
      [...steps].forEach((mark, step) => {
        if (mark === ".") return;
        const written = VELOCITY[mark];
        if (written === undefined) throw new Error(`${pattern.file}: unknown mark ${mark}`);
        const swing = pattern.grid === 16 && step % 2 === 1 ? pattern.swing : 0;
        const leanMs = (pattern.feelMs?.[voice] ?? 0) + gauss() * pattern.jitterMs;
        const at = (bar * pattern.grid + step + swing) * stepFrames + (leanMs / 1000) * RATE_HZ;
        const velocity = Math.max(
          0.08,
          Math.min(1, written * (1 + gauss() * pattern.velocityJitter)),
        );
        // The loop starts on its first downbeat: an early first hit is moved onto frame 0
        // rather than wrapped to the loop's end.
        const frame = bar === 0 && step === 0 ? Math.max(0, Math.round(at)) : Math.round(at);
        notes.push({ voice, at: ((frame % total) + total) % total, velocity });
      });
    }
  }
  return notes.sort((a, b) => a.at - b.at);
}

/** A small seeded generator of uniform numbers in [0, 1), so every run plays the same loop. */
function mulberry32(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
