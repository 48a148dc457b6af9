import { describe, expect, test } from "vitest";
import { classifyHits, velocityCurve, type MeasuredHit } from "./classifyHits.ts";
import type { HitBands, HitOrigin } from "../core/hit.ts";

function hit(bands: Partial<HitBands>, origin: HitOrigin = "wide", amp = 1, time = 0): MeasuredHit {
  const full = { sub: 0, body: 0, crack: 0, air: 0, airLo: 0, ...bands };
  return { time, amp, bands: full, origin };
}

/** Three full-level hits pin every band reference at 1. */
const REFERENCES = [1, 2, 3].map((t) => hit({ sub: 1, body: 1, crack: 1, air: 1 }, "wide", 1, t));

/** Generic kick, snare and hat spectra over the kit model's eleven bands. */
const SHAPES = {
  kick: [1, 0.9, 0.45, 0.2, 0.1, 0.06, 0.05, 0.04, 0.03, 0.02, 0.01],
  snare: [0.05, 0.1, 0.5, 0.6, 0.45, 0.35, 0.4, 0.4, 0.35, 0.25, 0.12],
  hat: [0.01, 0.01, 0.01, 0.02, 0.03, 0.05, 0.1, 0.2, 0.4, 0.6, 0.5],
};
const shapes = SHAPES;

function withProfile(m: MeasuredHit, shape: readonly number[]): MeasuredHit {
  return { ...m, profile: Float64Array.from(shape) };
}

/** A bar of kicks, snares and hats with profiles, enough for the kit model: times 0 .. 1.75 s. */
function modelBar(): MeasuredHit[] {
  const kick = (t: number) => withProfile(hit({ sub: 1, body: 0.4 }, "wide", 1, t), SHAPES.kick);
  const snare = (t: number) =>
    withProfile(hit({ body: 1, crack: 1, air: 0.2 }, "wide", 1, t), SHAPES.snare);
  const hat = (t: number) => withProfile(hit({ crack: 0.2, air: 1 }, "hat", 0.5, t), SHAPES.hat);
  return [kick(0), hat(0.25), snare(0.5), hat(0.75), kick(1), hat(1.25), snare(1.5), hat(1.75)];
}

function classifyOne(measured: MeasuredHit) {
  return classifyHits([measured, ...REFERENCES])[0];
}

describe("classifyHits", () => {
  test.each([
    ["a snare's wires under a third of the bar's hats' air are no hat", 1.5, ["mid"]],
    ["air a hat struck with it would bring stays a hat", 1, ["mid", "high"]],
  ])("%s", (_name, hatAir, voices) => {
    const hat = (time: number) => hit({ body: 0.02, crack: 0.2, air: hatAir }, "wide", 0.5, time);
    const found = classifyHits([
      hat(0),
      hat(0.25),
      hit({ body: 1, crack: 1, air: 0.48 }, "wide", 1, 0.5),
      hat(0.75),
      ...REFERENCES.map((r) => ({ ...r, time: r.time + 1 })),
    ]);
    expect(found[2].voices).toEqual(voices);
    expect(found[0].voices).toEqual(["high"]);
  });

  test.each([
    ["a tom's body above the kicks' low end → mid", [0.2, 0.6, 1, 0.3], ["mid"]],
    ["a kick with a little more body stays low", [1, 1, 0.4, 0.1], ["low"]],
  ])("%s", (_name, lowProfile, voices) => {
    const rest = [0.05, 0.04, 0.03, 0.02, 0.01, 0.01, 0.01];
    const kick = (time: number) =>
      withProfile(hit({ sub: 1, body: 0.3 }, "wide", 1, time), [1, 0.8, 0.3, 0.1, ...rest]);
    const found = classifyHits([
      kick(0),
      kick(0.5),
      withProfile(hit({ sub: 0.8, body: 0.5 }, "wide", 1, 1), [...lowProfile, ...rest]),
      ...REFERENCES.map((r) => ({ ...r, time: r.time + 1 })),
    ]);
    expect(found[2].voices).toEqual(voices);
    expect(found[0].voices).toEqual(["low"]);
  });

  test.each([
    [
      "a ghost snare under a hat sounds mid as well",
      { body: 0.3, crack: 0.2, air: 1 },
      true,
      false,
      ["mid", "high"],
    ],
    [
      "a hat with a little more body stays a hat",
      { body: 0.06, crack: 0.2, air: 1 },
      true,
      false,
      ["high"],
    ],
    [
      "body under half the softest snare's stays a hat",
      { body: 0.2, crack: 0.2, air: 1 },
      true,
      false,
      ["high"],
    ],
    [
      "no snare in the bar to measure against",
      { body: 0.3, crack: 0.2, air: 1 },
      false,
      false,
      ["high"],
    ],
    [
      "a stroke of the quiet hat pass stays a hat",
      { body: 0.3, crack: 0.2, air: 1 },
      true,
      true,
      ["high"],
    ],
  ])("%s", (_name, bands, withSnare, quiet, voices) => {
    const hat = (time: number) => hit({ body: 0.02, crack: 0.2, air: 1 }, "wide", 0.5, time);
    const bar = [
      hat(0),
      { ...hit(bands, quiet ? "hat" : "wide", 0.5, 0.25), quiet },
      hat(0.5),
      ...(withSnare ? [hit({ body: 0.5, crack: 0.5, air: 0.1 }, "wide", 0.7, 0.75)] : []),
      hat(1),
      ...REFERENCES.map((r) => ({ ...r, time: r.time + 1 })),
    ];
    const found = classifyHits(bar);
    expect(found[1].voices).toEqual(voices);
    expect(found[0].voices).toEqual(["high"]);
    if (withSnare) expect(found[3].voices).toEqual(["mid"]);
  });

  test.each([
    ["kick 0.9, snare 0.6 → low only", { sub: 0.9, body: 0.6, crack: 0.6 }, ["low"]],
    ["kick 0.8, snare 0.6 → low and mid", { sub: 0.8, body: 0.6, crack: 0.6 }, ["low", "mid"]],
    ["kick 0.9, snare 0.8 → low and mid", { sub: 0.9, body: 0.8, crack: 0.8 }, ["low", "mid"]],
    ["crack alone scores 0.6 × crack", { crack: 0.7 }, ["mid"]],
    ["bright hit → high", { air: 0.9, crack: 0.1 }, ["high"]],
  ])("%s", (_name, bands, voices) => {
    expect(classifyOne(hit(bands)).voices).toEqual(voices);
  });

  test("in a bar with snares, a kick whose body matches its sub sounds mid only with a snare's crack", () => {
    const snare = (time: number) =>
      hit({ sub: 0.05, body: 0.5, crack: 1, air: 0.3 }, "wide", 1, time);
    const [bodyKick, , kickAndSnare, , reference] = classifyHits([
      hit({ sub: 0.6, body: 1, crack: 0.3 }, "wide", 1, 0),
      snare(0.5),
      hit({ sub: 0.8, body: 1, crack: 0.9 }, "wide", 1, 1),
      snare(1.5),
      hit({ sub: 1, body: 1, crack: 1, air: 1 }, "wide", 1, 2),
    ]);
    expect(bodyKick.voices).toEqual(["low"]);
    expect(bodyKick.vels.mid).toBeUndefined();
    expect(kickAndSnare.voices).toEqual(["low", "mid"]);
    expect(reference.voices).toEqual(["low", "mid", "high"]);
  });

  test("equal kick and snare scores make low the primary voice", () => {
    const result = classifyOne(hit({ sub: 0.3, body: 0.3, crack: 0.3 }));
    expect(result.scores.kick).toBeCloseTo(result.scores.snare, 12);
    expect(result.band).toBe("low");
    expect(result.voices).toEqual(["low"]);
  });

  test("band hits keep only their own voice, or are dropped", () => {
    const kept = classifyHits([
      hit({ sub: 0.9 }, "kick", 1, 0),
      hit({ crack: 1, body: 1 }, "kick", 1, 0.5),
      ...REFERENCES,
    ]);
    expect(kept[0]).toMatchObject({ origin: "kick", band: "low", voices: ["low"] });
    expect(kept.filter((h) => h.origin === "kick")).toHaveLength(1);
  });

  test("velocities: the loudest kept hit is 127, a tenth of it 32", () => {
    const kept = classifyHits([hit({ sub: 1 }, "wide", 0.5), hit({ sub: 1 }, "wide", 0.05, 1)]);
    expect(kept.map((h) => h.velocity)).toEqual([127, 32]);
    expect(velocityCurve(0)).toBe(1);
    expect(velocityCurve(1)).toBe(127);
  });

  test("an air band below 1.2 % of the loudest reference gives no hat score", () => {
    const loud = [1, 2, 3].map((t) => hit({ sub: 1, body: 1, crack: 1, air: 0.011 }, "wide", 1, t));
    const kept = classifyHits([hit({ air: 0.011 }), ...loud]);
    expect(kept.every((h) => h.scores.hat === 0)).toBe(true);
  });

  test("with two hat-band hits the air floor is lifted and the reference follows their median", () => {
    const kept = classifyHits([
      hit({ sub: 1, air: 0.004 }),
      hit({ air: 0.01 }, "hat", 1, 1),
      hit({ air: 0.01 }, "hat", 1, 2),
    ]);
    expect(kept.filter((h) => h.origin === "hat").map((h) => h.voices)).toEqual([
      ["high"],
      ["high"],
    ]);
    expect(kept[0].scores.hat).toBe(0);
  });

  test("vels follow each voice's band level", () => {
    const result = classifyOne(hit({ sub: 0.5, body: 0.2, crack: 0.9, air: 0.05 }));
    expect(result.vels).toEqual({ low: velocityCurve(0.5), mid: velocityCurve(0.9) });
  });

  test("a snare the hat pass found keeps no hat when the kit model hears none in it", () => {
    const kick = (t: number) => withProfile(hit({ sub: 1, body: 0.4 }, "wide", 1, t), shapes.kick);
    const hat = (t: number) => withProfile(hit({ crack: 0.2, air: 1 }, "hat", 0.5, t), shapes.hat);
    // Wires bright enough for the band scores to call it a hat as well as a snare.
    const snare = (t: number, origin: HitOrigin) =>
      withProfile(hit({ body: 1, crack: 1, air: 0.6 }, origin, 1, t), shapes.snare);
    const kept = classifyHits([
      kick(0),
      hat(0.25),
      snare(0.5, "wide"),
      hat(0.75),
      kick(1),
      hat(1.25),
      snare(1.5, "hat"),
      hat(1.75),
    ]);
    for (const time of [0.5, 1.5])
      expect(kept.find((h) => h.time === time)).toMatchObject({ band: "mid", voices: ["mid"] });
    expect(kept.filter((h) => h.voices.includes("high")).map((h) => h.time)).toEqual([
      0.25, 0.75, 1.25, 1.75,
    ]);
  });

  test.each([
    ["the hat band rose with it: a hat", true, ["high"]],
    ["no rise of the hat band: dropped", false, undefined],
  ])("a soft snare-pass stroke the hat explains best, %s", (_name, hatRises, voices) => {
    const soft = {
      ...withProfile(hit({ crack: 0.05, air: 0.1 }, "snare", 0.05, 0.125), SHAPES.hat),
      hatRises,
    };
    const kept = classifyHits([...modelBar(), soft].sort((a, b) => a.time - b.time));
    expect(kept.find((h) => h.time === 0.125)?.voices).toEqual(voices);
  });

  test("a grace note's few-ms level is no floor for a soft snare under a hat", () => {
    const hat = (time: number) => hit({ body: 0.02, crack: 0.2, air: 1 }, "wide", 0.5, time);
    const snare = hit({ body: 0.5, crack: 0.5, air: 0.1 }, "wide", 0.7, 0.75);
    const grace = { ...hit({ body: 0.02, crack: 0.02 }, "snare", 0.05, 0.74), leadsInto: snare };
    const bar = [
      hat(0),
      hit({ body: 0.2, crack: 0.2, air: 1 }, "wide", 0.5, 0.25),
      hat(0.5),
      grace,
      snare,
      hat(1),
      ...REFERENCES.map((r) => ({ ...r, time: r.time + 1 })),
    ];
    const found = classifyHits(bar);
    expect(found.map((h) => h.voices.join("+")).slice(0, 6)).toEqual([
      "high",
      "high",
      "high",
      "mid",
      "mid",
      "high",
    ]);
  });

  // A grace is measured over the few ms before the stroke it leads into: there a snare's body
  // reads partly as the kick's low end.
  test.each([
    ["kick-led, into a snare: a grace, mid alone", "snare", [1, 0.6, 0], ["mid"]],
    ["kick-led, into a kick: the kick's own swell, dropped", "kick", [1, 0.6, 0], undefined],
    ["hat-led, into a snare: a hat before it, dropped", "snare", [0, 0.3, 1], undefined],
  ] as const)("a soft stroke just before a louder one, %s", (_name, into, mix, voices) => {
    const bar = modelBar();
    const later = bar.find((h) => h.time === (into === "snare" ? 0.5 : 1))!;
    const profile = SHAPES.kick.map(
      (k, b) => mix[0] * k + mix[1] * SHAPES.snare[b] + mix[2] * SHAPES.hat[b],
    );
    const grace = {
      ...withProfile(hit({ sub: 0.3, body: 0.3, crack: 0.2, air: 0.1 }, "snare", 0.1), profile),
      time: later.time - 0.0125,
      leadsInto: later,
    };
    const kept = classifyHits([...bar, grace].sort((a, b) => a.time - b.time));
    expect(kept.find((h) => h.time === grace.time)?.voices).toEqual(voices);
  });

  test.each([
    ["snare most of the kick's, at a ghost's level: a ghost, mid alone", [0.5, 0.25], ["mid"]],
    ["the ring's own little snare: dropped", [0.5, 0.05], undefined],
    ["snare most of the kick's, 40 dB under the snares: dropped", [0.01, 0.005], undefined],
  ] as const)("a soft stroke under a kick's ring, %s", (_name, [kick, snare], voices) => {
    const profile = SHAPES.kick.map((k, b) => kick * k + snare * SHAPES.snare[b]);
    const soft = withProfile(
      hit({ sub: kick, body: snare, crack: snare / 2 }, "snare", 0.05, 1.125),
      profile,
    );
    const kept = classifyHits([...modelBar(), soft].sort((a, b) => a.time - b.time));
    expect(kept.find((h) => h.time === 1.125)?.voices).toEqual(voices);
  });

  test.each([
    ["found by the body pass, clear of louder strokes: mid alone", true, ["mid"]],
    ["found by the mid pass: the band scores' hat as well", false, ["mid", "high"]],
  ])("a soft snare stroke in a hat's decay, %s", (_name, bodyOnly, voices) => {
    const profile = SHAPES.snare.map((v, b) => 0.3 * v + 0.1 * SHAPES.hat[b]);
    const soft = {
      ...withProfile(hit({ body: 0.3, crack: 0.3, air: 0.8 }, "snare", 0.1, 0.375), profile),
      bodyOnly,
    };
    const kept = classifyHits([...modelBar(), soft].sort((a, b) => a.time - b.time));
    expect(kept.find((h) => h.time === 0.375)?.voices).toEqual(voices);
  });

  test.each([
    ["whose hat band rose with it sounds the hat as well", ["high"], ["low", "high"]],
    ["with no rise of the hat band, the kick alone", [], ["low"]],
  ] as const)("a kick-band hit with a hat's air %s", (_name, alsoStruck, voices) => {
    const kick = { ...hit({ sub: 1, air: 0.8 }, "kick", 1, 0.25), alsoStruck: [...alsoStruck] };
    const found = classifyHits([kick, ...REFERENCES]);
    expect(found[0].voices).toEqual(voices);
  });

  test("no hits at all: nothing to classify", () => {
    expect(classifyHits([])).toEqual([]);
  });
});
