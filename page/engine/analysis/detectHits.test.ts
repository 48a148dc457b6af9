import { describe, expect, test } from "vitest";
import { readFileSync } from "node:fs";
import { makeAudioData } from "../core/audioData.ts";
import { readWav } from "../intake/wavReader.ts";
import { BiquadPair, highPass, lowPass, type BiquadCoefficients } from "./biquad.ts";
import {
  analyseBar,
  chokeFrames,
  detectHits,
  pickingConstants,
  pickWideFrames,
  softStrokeFrames,
} from "./detectHits.ts";
import { addStroke, seededRandom, syntheticLoop } from "../testing/syntheticLoop.ts";

const RATE = 48000;

function strokes(
  seconds: number,
  list: readonly (readonly [voice: "low" | "mid" | "high", atSec: number, gain: number])[],
) {
  const x = new Float32Array(Math.round(seconds * RATE));
  const random = seededRandom(3);
  for (const [voice, atSec, gain] of list)
    addStroke(x, voice, Math.round(atSec * RATE), RATE, gain, random);
  return makeAudioData([x], RATE);
}

/** Kicks on 0 and 1 s, snares on 0.5 and 1.5 s: two bars' backbeat at 120 BPM, full level. */
const BACKBEAT = [
  ["low", 0, 1],
  ["low", 1, 1],
  ["mid", 0.5, 1],
  ["mid", 1.5, 1],
] as const;
/** The eighth notes of those two bars. */
const EIGHTHS = [0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75];
/** Hats at `times`, each at `gain`. */
const hatsAt = (times: readonly number[], gain: number) =>
  times.map((t) => ["high", t, gain] as const);

describe("detectHits", () => {
  test("silence: no hits and an all-zero, unnormalised flux", () => {
    const result = detectHits(makeAudioData([new Float32Array(RATE)], RATE));
    expect(result.onsets).toEqual([]);
    expect(result.flux.every((v) => v === 0)).toBe(true);
    expect(result.fluxHopSec).toBe(256 / RATE);
  });

  test("a buffer under 512 samples has one frame and no hits", () => {
    const x = Float32Array.from({ length: 500 }, (_, i) => (i === 100 ? 1 : 0));
    const result = detectHits(makeAudioData([x], RATE));
    expect(result.flux.length).toBe(1);
    expect(result.onsets).toEqual([]);
  });

  test("finds the strokes of a groove with their voices", () => {
    const { audio } = syntheticLoop({ bars: 1 });
    const hits = detectHits(audio, 0.5).onsets;
    const at = (sec: number) => hits.find((h) => Math.abs(h.time - sec) < 0.02);
    expect(at(0)?.voices).toContain("low");
    expect(at(0.5)?.voices).toContain("mid");
    expect(at(1.5)?.voices).toContain("mid");
    for (const h of hits) expect(Math.round(h.time * RATE) % 256).toBe(0);
    expect(Math.max(...hits.map((h) => h.velocity))).toBe(127);
  });

  test("two snare strokes 30 ms apart give one hit", () => {
    const hits = detectHits(
      strokes(1, [
        ["mid", 0.3, 1],
        ["mid", 0.33, 1],
      ]),
    ).onsets;
    expect(hits.filter((h) => h.time > 0.25 && h.time < 0.4)).toHaveLength(1);
  });

  test("a quiet kick 60 ms after a snare is added by the kick band", () => {
    const hits = detectHits(
      strokes(1, [
        ["mid", 0.3, 1],
        ["high", 0.3, 1],
        ["low", 0.36, 0.2],
      ]),
    ).onsets;
    const kick = hits.find((h) => h.origin === "kick");
    expect(kick).toMatchObject({ band: "low", voices: ["low"] });
    expect(kick!.vels.low).toBeGreaterThan(0);
  });

  test("a kick whose low end swells 70 ms after its click is one hit", () => {
    // The first bar of a starter loop whose kick has such a body.
    const path = new URL("../../assets/starters/dusty-crates-105bpm.wav", import.meta.url);
    const loop = readWav(new Uint8Array(readFileSync(path)))!;
    const barFrames = Math.round((240 / 105) * loop.sampleRate);
    const bar = makeAudioData(
      [0, 1].map((c) => loop.getChannelData(c).slice(0, barFrames)),
      loop.sampleRate,
    );
    const firstKick = analyseBar(bar, 105).onsets.filter((h) => h.time < 0.12);
    expect(firstKick.map((h) => h.band)).toEqual(["low"]);
  });

  test("a kick struck with a snare is not added again by the kick band", () => {
    const hits = detectHits(
      strokes(1, [
        ["mid", 0.3, 1],
        ["low", 0.3, 1],
      ]),
    ).onsets;
    expect(hits).toHaveLength(1);
    expect(hits[0].origin).toBe("wide");
    expect(hits[0].voices).toContain("low");
  });

  test("no band hit lies within 40 ms of another hit", () => {
    for (const seed of [1, 2, 3]) {
      const hits = detectHits(syntheticLoop({ bars: 2, seed, bpm: 97 }).audio).onsets;
      for (const band of hits.filter((h) => h.origin !== "wide")) {
        expect(hits.filter((h) => h !== band && Math.abs(h.time - band.time) < 0.04)).toEqual([]);
      }
    }
  });

  test("ghost notes 25 dB under the backbeat, between the hats, are found as snare strokes", () => {
    // Each a sixteenth after a hat, with the last kick or snare 375 ms behind.
    const ghosts = [0.375, 0.875, 1.375, 1.875];
    const hits = detectHits(
      strokes(2, [
        ...BACKBEAT,
        ...hatsAt(EIGHTHS, 0.6),
        ...ghosts.map((t) => ["mid", t, 0.056] as const),
      ]),
      0.5,
    ).onsets;
    for (const t of ghosts) {
      const ghost = hits.find((h) => Math.abs(h.time - t) < 0.02);
      expect(ghost?.band, `ghost at ${t} s`).toBe("mid");
    }
  });

  test("ghost notes 30 dB under the backbeat, in a hat's decay, are found on the snare body's band", () => {
    const ghosts = [0.84, 1.84];
    const hits = detectHits(
      strokes(2, [
        ...BACKBEAT,
        ...hatsAt(EIGHTHS, 0.6),
        ...ghosts.map((t) => ["mid", t, 0.03] as const),
      ]),
      0.5,
    ).onsets;
    for (const t of ghosts) {
      const ghost = hits.find((h) => Math.abs(h.time - t) < 0.02);
      expect(ghost?.voices, `ghost at ${t} s`).toEqual(["mid"]);
    }
  });

  // Closed hats 24 dB under the loud hats, on the sixteenths between them (those a sixteenth after
  // a snare are under its ringing wires); a bar with a crash left to ring gains no hits from the
  // wash.
  const QUIET_HATS = [0.125, 0.375, 0.875, 1.125, 1.375, 1.875];
  const loudBar = [...BACKBEAT, ...hatsAt(EIGHTHS, 1)];
  test("closed hats 24 dB under the loudest hats are found as hats", () => {
    const quiet = QUIET_HATS.map((t) => ["high", t, 0.063] as const);
    const hits = analyseBar(strokes(2, [...loudBar, ...quiet]), 120).onsets;
    for (const t of QUIET_HATS) {
      const hat = hits.find((h) => Math.abs(h.time - t) < 0.02);
      expect(hat?.voices, `quiet hat at ${t} s`).toEqual(["high"]);
    }
  });

  test("a crash ringing under a bar adds no hits between the strokes", () => {
    const bar = strokes(2, [...loudBar]);
    const x = bar.getChannelData(0);
    const random = seededRandom(9);
    let previous = 0;
    for (let i = 0; i < x.length; i++) {
      const noise = random() * 2 - 1;
      x[i] += 0.3 * Math.exp(-i / RATE / 1.2) * (noise - previous);
      previous = noise;
    }
    const hits = analyseBar(bar, 120).onsets;
    const written = loudBar.map(([, t]) => t);
    const extra = hits.filter((h) => !written.some((t) => Math.abs(h.time - t) < 0.03));
    expect(extra.map((h) => h.time)).toEqual([]);
  });

  test.each([0.018, 0.011])(
    "a flam's grace note %s s ahead of a louder stroke is a hit of its own",
    (aheadSec) => {
      const hits = detectHits(
        strokes(1, [
          ["low", 0.1, 1],
          ["mid", 0.5 - aheadSec, 0.2],
          ["mid", 0.5, 1],
        ]),
        0.5,
      ).onsets.filter((h) => h.time > 0.45 && h.time < 0.55);
      expect(hits).toHaveLength(2);
      for (const hit of hits) expect(hit.voices).toContain("mid");
      // A hit's time is the start of the frame its rise shows in: up to a frame early.
      expect(Math.abs(hits[0].time - (0.5 - aheadSec))).toBeLessThan(0.01);
      expect(Math.abs(hits[1].time - 0.5)).toBeLessThan(0.01);
    },
  );

  test.each([0.012, 0.016])(
    "a hat struck %s s before a snare adds no grace note (the grace is measured up to the snare)",
    (aheadSec) => {
      const hats = [0.25, 0.5 - aheadSec, 0.75, 1.25, 1.5 - aheadSec, 1.75];
      const hits = detectHits(strokes(2, [...BACKBEAT, ...hatsAt(hats, 0.6)]), 0.5).onsets;
      expect(hits.map((h) => Math.round(h.time * 4) / 4)).toEqual([
        0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75,
      ]);
    },
  );

  test("a snare whose wires outshine the hats' air is a snare first, never a hat slice", () => {
    // A snare as sampled kits have it: a 190 Hz body and wires mostly between 1 and 6 kHz, whose
    // little air is still louder than the quiet hats' whole air.
    const x = strokes(2, [
      ...[0, 1].map((t) => ["low", t, 1] as const),
      ...[0.25, 0.75, 1.25, 1.75].map((t) => ["high", t, 0.25] as const),
    ]).getChannelData(0);
    const random = seededRandom(5);
    const wires = new BiquadPair(lowPass(5000, RATE));
    const snare = (atSec: number) => {
      const start = Math.round(atSec * RATE);
      const noise = Float32Array.from({ length: Math.round(0.2 * RATE) }, (_, i) => {
        const t = i / RATE;
        return Math.exp(-t / 0.06) * (random() * 2 - 1);
      });
      const shaped = new Float64Array(noise.length);
      wires.process(noise, 0, shaped, noise.length);
      for (let i = 0; i < noise.length && start + i < x.length; i++) {
        const t = i / RATE;
        x[start + i] += 0.5 * Math.exp(-t / 0.05) * Math.sin(2 * Math.PI * 190 * t) + shaped[i];
      }
    };
    for (const t of [0.5, 1.5]) snare(t);
    const hits = detectHits(makeAudioData([x], RATE), 0.5).onsets;
    const at = (sec: number) => hits.find((h) => Math.abs(h.time - sec) < 0.015);
    for (const t of [0.5, 1.5]) expect(at(t)?.band, `snare at ${t} s`).toBe("mid");
    for (const t of [0.25, 0.75, 1.25, 1.75])
      expect(at(t)?.voices, `hat at ${t} s`).toEqual(["high"]);
    for (const t of [0, 1]) expect(at(t)?.voices, `kick at ${t} s`).toEqual(["low"]);
  });

  test("every channel is read: a stroke on the right channel alone is found", () => {
    const right = strokes(1, [["mid", 0.4, 1]]).getChannelData(0);
    const hits = detectHits(makeAudioData([new Float32Array(right.length), right], RATE)).onsets;
    expect(hits.some((h) => Math.abs(h.time - 0.4) < 0.02)).toBe(true);
  });
});

describe("dark hats", () => {
  const HAT_TIMES_SEC = [0.25, 0.5, 0.75, 1.25, 1.5, 1.75];

  /** Decaying white noise at `atSec` through `filters` in turn, added into `out`. */
  function addNoiseBurst(
    out: Float32Array,
    atSec: number,
    gain: number,
    decaySec: number,
    filters: BiquadCoefficients[],
    random: () => number,
  ) {
    const start = Math.round(atSec * RATE);
    const n = Math.min(out.length - start, Math.round(8 * decaySec * RATE));
    let burst = Float32Array.from(
      { length: n },
      (_, i) => (random() * 2 - 1) * Math.exp(-i / (decaySec * RATE)),
    );
    for (const c of filters) {
      const filtered = new Float64Array(n);
      new BiquadPair(c).process(burst, 0, filtered, n);
      burst = Float32Array.from(filtered);
    }
    for (let i = 0; i < n; i++) out[start + i] += gain * burst[i];
  }

  /**
   * Kicks on 1 and 3, a 2 ms click of white noise with the second kick (the loudest rise above
   * 6 kHz), and ringing hats on the other eighths whose noise is filtered by `hatFilters`.
   */
  function barWithHats(hatFilters: BiquadCoefficients[]) {
    const x = new Float32Array(2 * RATE);
    const random = seededRandom(1);
    for (const atSec of [0, 1]) addStroke(x, "low", atSec * RATE, RATE, 1, random);
    addNoiseBurst(x, 1, 0.3, 0.002, [], random);
    for (const atSec of HAT_TIMES_SEC) addNoiseBurst(x, atSec, 1, 0.15, hatFilters, random);
    return makeAudioData([x], RATE);
  }

  test("hats sounding between 3.5 and 6 kHz are found on the 3.5 kHz band, and air becomes airLo", () => {
    // 3.8–4.5 kHz: the 6 kHz band holds well under 0.55 of the 3.5 kHz band's level.
    const dark = [highPass(3800, RATE), lowPass(4500, RATE), lowPass(4500, RATE)];
    const hits = detectHits(barWithHats(dark), 0.5).onsets;
    for (const atSec of HAT_TIMES_SEC) {
      const hat = hits.find((h) => Math.abs(h.time - atSec) < 0.02);
      expect(hat, `hat at ${atSec} s`).toMatchObject({ origin: "hat", voices: ["high"] });
    }
    for (const hit of hits) expect(hit.bands.air).toBe(hit.bands.airLo);
  });

  test("the same bar with bright hats keeps every hit's own air", () => {
    const hits = detectHits(barWithHats([highPass(7000, RATE)]), 0.5).onsets;
    for (const atSec of HAT_TIMES_SEC)
      expect(hits.some((h) => Math.abs(h.time - atSec) < 0.02)).toBe(true);
    expect(hits.every((h) => h.bands.air < h.bands.airLo)).toBe(true);
  });
});

describe("wide-band masking", () => {
  // Flux peaks at frame 10 (1.0) and 19 frames later (0.101 s: the mask has decayed to 0.259).
  function framesFor(second: number) {
    const flux = new Float32Array(200);
    flux[10] = 1;
    flux[29] = second;
    const env = Float64Array.from({ length: 200 }, (_, f) => (f > 10 ? 1 : 0) + (f > 29 ? 1 : 0));
    return pickWideFrames(flux, [env], pickingConstants(0.65, RATE));
  }

  test.each([
    [0.3, [10, 29]],
    [0.22, [10]],
  ])("a second peak of %f after 101 ms → frames %j", (second, expected) => {
    expect(framesFor(second)).toEqual(expected);
  });

  test("a peak closer than the least gap (8 frames at 48 kHz) is skipped", () => {
    const flux = new Float32Array(200);
    flux[10] = 1;
    flux[17] = 1;
    const env = Float64Array.from({ length: 200 }, (_, f) => f);
    expect(pickWideFrames(flux, [env], pickingConstants(0.65, RATE))).toEqual([10]);
  });
});

describe("analyseBar", () => {
  test("analyses at sensitivity 0.5 and records the tempo and length", () => {
    const { audio } = syntheticLoop({ bars: 1, bpm: 100 });
    const bar = analyseBar(audio, 100);
    expect(bar.bpm).toBe(100);
    expect(bar.duration).toBeCloseTo(2.4, 6);
    expect(bar.onsets).toEqual(detectHits(audio, 0.5).onsets);
  });
});

describe("softStrokeFrames", () => {
  // Mid envelopes at 48 kHz (5.3 ms frames, a 512-sample window reaching 2 frames on): a kick's
  // tail at 0.05 of the peak, a loud stroke known at frame 30, and what comes 2 frames before it.
  const KNOWN = 30;
  test.each([
    ["a grace rising by itself 2 frames ahead is found", [0.05, 0.05, 0.2, 0.2], [KNOWN - 2]],
    [
      "a dip in the tail, then a rise reached only in the frame reaching into the stroke: none",
      [0.05, 0.025, 0.08, 0.15],
      [],
    ],
  ])("%s", (_name, ahead, found) => {
    const e = new Float64Array(60).fill(0.05);
    e.set(ahead, KNOWN - 4);
    for (let f = KNOWN; f < e.length; f++) e[f] = 0.9 ** (f - KNOWN);
    expect(softStrokeFrames(e, [KNOWN], 8, 48000)).toEqual(found);
  });
});

describe("softStrokeFrames above the frames before", () => {
  // A ring at 0.3 of the peak beating down 12 dB and back (frames 20–23), then a stroke rising
  // from the same dip above it (frames 40–43).
  const e = new Float64Array(60).fill(0.3);
  e[0] = 1;
  e.set([0.075, 0.075, 0.3, 0.3], 20);
  e.set([0.075, 0.075, 0.6, 0.6], 40);
  test.each([
    ["without the test, the ring's return counts as a stroke", undefined, [22, 42]],
    ["with it, only the stroke above the ring", 0.06, [42]],
  ])("%s", (_name, aboveSec, found) => {
    const levels = { floorDb: -36, riseDb: 9, graces: false, aboveSec };
    expect(softStrokeFrames(e, [0], 8, 48000, levels)).toEqual(found);
  });
});

describe("chokeFrames", () => {
  // Envelopes at 48 kHz (5.3 ms frames): silence, an open hat ringing from frame 10, cut at 40.
  const RING_START = 10;
  const CUT = 40;
  function envelope(after: (k: number) => number, ringDbPerFrame = -0.3) {
    const e = new Float64Array(80);
    for (let f = RING_START; f < e.length; f++) {
      const ringDb = ringDbPerFrame * (f - RING_START);
      e[f] = 10 ** ((f < CUT ? ringDb : after(f - CUT) + ringDb) / 20);
    }
    return e;
  }
  // A closing hat cuts the ring 18 dB within 3 frames and sounds on at that level.
  const choked = (k: number) => -6 * Math.min(3, k + 1);

  test.each([
    ["a ring cut 18 dB by a closing hat", envelope(choked), [], [CUT]],
    ["a ring decaying by itself", envelope(() => 0, -1.5), [], []],
    ["a ring gated to silence", envelope((k) => (k < 1 ? -6 : -200)), [], []],
    ["the cut within 60 ms after a known hit", envelope(choked), [CUT - 8], []],
    ["the cut just before a known hit", envelope(choked), [CUT + 4], []],
  ] as const)("%s", (_name, e, known, frames) => {
    expect(chokeFrames(e, known, RATE)).toEqual(frames);
  });

  test("a closed hat struck into a ringing open hat that it chokes is found as a hat", () => {
    const x = new Float32Array(RATE);
    const random = seededRandom(5);
    addStroke(x, "low", 0, RATE, 1, random);
    const openAt = Math.round(0.25 * RATE);
    const closeAt = Math.round(0.5 * RATE);
    let previous = 0;
    for (let i = openAt; i < x.length; i++) {
      const noise = random() * 2 - 1;
      // The ring dies within 10 ms once the hat closes.
      const gain = i < closeAt ? 0.3 : 0.3 * Math.exp(-(i - closeAt) / (0.003 * RATE));
      x[i] += gain * Math.exp(-(i - openAt) / RATE / 0.8) * (noise - previous);
      previous = noise;
    }
    // The closing hat lies about 10 dB under the ring: no onset curve rises there.
    addStroke(x, "high", closeAt, RATE, 0.1, random);
    const hits = analyseBar(makeAudioData([x], RATE), 240).onsets;
    const closing = hits.find((h) => Math.abs(h.time - 0.5) < 0.02);
    expect(closing?.voices).toEqual(["high"]);
  });
});
