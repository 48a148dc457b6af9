import { describe, expect, it } from "vitest";
import { makeDescribedFill } from "../../engine/library/describedFill.ts";
import {
  buildSessionRecord,
  DEFAULT_SESSION_RECORD,
  parseSessionRecord,
  serializeSessionRecord,
  SESSION_RECORD_VERSION,
  type SessionInputs,
} from "./sessionRecord.ts";

const described = makeDescribedFill("described-1", {
  label: "Rolling Toms",
  beats: 2,
  steps: [
    { at: 0, voice: "mid", gain: 0.9 },
    { at: 1, voice: "low", gain: 1 },
  ],
});

const inputs: SessionInputs = {
  sourceId: -3,
  loop: { name: "Half Step", fromFile: false },
  loopBpm: 92,
  loopBpmEstimated: false,
  playAtBpm: 100,
  followHost: false,
  bar: 2,
  selectedId: "tom-tumble",
  described: null,
  libraryPage: 3,
  outputPosition: 0.6,
  lane: [0.5, 0.25, 1],
  laneRead: false,
  muteTrack: false,
};

describe("session record build", () => {
  it.each([
    ["starter", { sourceId: -1 }, { kind: "starter", name: "Half Step" }],
    [
      "dropped file",
      { sourceId: null, loop: { name: "a.wav", fromFile: true } },
      { kind: "file", name: "a.wav" },
    ],
    ["Korvex loop", { sourceId: 1_000_004 }, { kind: "korvex", name: "Half Step" }],
    ["capture", { sourceId: 2 }, { kind: "capture", name: "Half Step" }],
    ["no loop", { loop: null }, null],
  ] as const)("names the loop of a %s", (_, change, loop) => {
    expect(buildSessionRecord({ ...inputs, ...change }).loop).toEqual(loop);
  });

  it.each([
    ["built-in", null, { kind: "builtIn", id: "tom-tumble" }],
    ["described", { fill: described, saved: false }, { kind: "described", fill: described }],
    [
      "My Fills",
      { fill: described, saved: true },
      { kind: "myFills", id: "described-1", fill: described },
    ],
  ] as const)("names a %s fill", (_, choice, fill) => {
    expect(buildSessionRecord({ ...inputs, described: choice }).fill).toEqual(fill);
  });

  it.each([
    ["described", false],
    ["My Fills", true],
  ])("survives its own text unchanged, with the version (a %s fill)", (_, saved) => {
    const record = buildSessionRecord({ ...inputs, described: { fill: described, saved } });
    const text = serializeSessionRecord(record);
    expect(JSON.parse(text).version).toBe(SESSION_RECORD_VERSION);
    expect(JSON.parse(text).fill.fill).toEqual({ id: described.id, spec: described.spec });
    expect(serializeSessionRecord(parseSessionRecord(text))).toBe(text);
    // The fill comes back whole, able to build its steps again.
    const back = parseSessionRecord(text).fill;
    expect(back && back.kind !== "builtIn" && typeof back.fill?.style.build).toBe("function");
  });
});

describe("session record parse", () => {
  const good = JSON.parse(serializeSessionRecord(buildSessionRecord(inputs))) as Record<
    string,
    unknown
  >;
  it.each([
    ["not JSON", "{loop:", DEFAULT_SESSION_RECORD],
    ["JSON but no object", "[1,2]", DEFAULT_SESSION_RECORD],
    ["empty", "", DEFAULT_SESSION_RECORD],
    [
      "a newer version with fields it does not know",
      JSON.stringify({ ...good, version: 99, sparkle: { a: 1 } }),
      buildSessionRecord(inputs),
    ],
    [
      "damaged fields",
      JSON.stringify({
        ...good,
        loop: { kind: "tape", name: "x" },
        loopBpm: "92",
        playAtBpm: 1e9,
        bar: -1,
        fill: { kind: "described", fill: { id: 3 } },
        libraryPage: 9,
        outputPosition: 2,
        lane: [0.5, "x"],
        laneRead: "no",
        muteTrack: 0,
      }),
      {
        ...DEFAULT_SESSION_RECORD,
        loopBpmFixed: true,
        followHost: false,
      },
    ],
  ])("reads what it can of %s", (_, text, expected) => {
    expect(parseSessionRecord(text)).toEqual(expected);
  });

  it.each([
    ["by id alone", { kind: "myFills", id: "described-1" }, { kind: "myFills", id: "described-1" }],
    [
      "whole",
      { kind: "myFills", id: "described-1", fill: described },
      { kind: "myFills", id: "described-1", fill: described },
    ],
    [
      "with another fill beside its id (the fill is dropped)",
      { kind: "myFills", id: "described-2", fill: described },
      { kind: "myFills", id: "described-2" },
    ],
  ])("reads a My Fills choice %s", (_, fill, expected) => {
    // Compared as JSON: a fill made again builds with a closure of its own.
    const read = parseSessionRecord(JSON.stringify({ ...good, fill })).fill;
    expect(JSON.parse(JSON.stringify(read))).toEqual(JSON.parse(JSON.stringify(expected)));
  });

  it("keeps the readable fields beside a damaged one", () => {
    const record = parseSessionRecord(JSON.stringify({ ...good, fill: 7 }));
    expect(record).toEqual({ ...buildSessionRecord(inputs), fill: null });
  });
});
