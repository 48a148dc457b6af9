/**
 * The ten starter loops stored with the page: 24-bit stereo 48 kHz WAV files of two or four bars
 * (page/assets/starters/, made by scripts/starters/generate.ts). The stored order is fixed; the
 * 97 BPM loop, third, is the one whose title begins with the product's name and the one every
 * start opens on (see starterOrder.ts).
 *
 * The addresses are written as `new URL(literal, import.meta.url)` so that the page build emits
 * each file beside the script with a content hash in its name and rewrites the address to it.
 */

export interface StarterLoop {
  /** Title: a name, an em dash and the player or style ("Dusty Crates — boom-bap"). */
  readonly name: string;
  /** The loop's tempo in beats per minute; its length is a whole number of four-beat bars. */
  readonly bpm: number;
  /** Address of the WAV file, relative to the page. */
  readonly url: string;
}

export const starterLoops: readonly StarterLoop[] = [
  {
    name: "Dusty Crates — boom-bap",
    bpm: 105,
    url: new URL("../../assets/starters/dusty-crates-105bpm.wav", import.meta.url).href,
  },
  {
    name: "Late Night Session — neo-soul",
    bpm: 80,
    url: new URL("../../assets/starters/late-night-session-80bpm.wav", import.meta.url).href,
  },
  {
    name: "Tamberlo Break — funk break",
    bpm: 97,
    url: new URL("../../assets/starters/tamberlo-break-97bpm.wav", import.meta.url).href,
  },
  {
    name: "Porch Light — shuffle",
    bpm: 94,
    url: new URL("../../assets/starters/porch-light-94bpm.wav", import.meta.url).href,
  },
  {
    name: "Neon Drive — synth-pop",
    bpm: 133,
    url: new URL("../../assets/starters/neon-drive-133bpm.wav", import.meta.url).href,
  },
  {
    name: "Grey Morning — trip-hop",
    bpm: 71,
    url: new URL("../../assets/starters/grey-morning-71bpm.wav", import.meta.url).href,
  },
  {
    name: "Tape Hiss — lo-fi hip-hop",
    bpm: 95,
    url: new URL("../../assets/starters/tape-hiss-95bpm.wav", import.meta.url).href,
  },
  {
    name: "Half Step — half-time",
    bpm: 85,
    url: new URL("../../assets/starters/half-step-85bpm.wav", import.meta.url).href,
  },
  {
    name: "Night Bus — drum and bass",
    bpm: 164,
    url: new URL("../../assets/starters/night-bus-164bpm.wav", import.meta.url).href,
  },
  {
    name: "Slow Jam — drum machine R&B",
    bpm: 79,
    url: new URL("../../assets/starters/slow-jam-79bpm.wav", import.meta.url).href,
  },
];
