import { describe, expect, test } from "vitest";
import {
  detectPreviewNews,
  initialNativeState,
  initialPreviewTracker,
  mergeNativeState,
  type PreviewNews,
} from "./nativeState.ts";

/** The news raised by each push of a sequence, starting from a fresh tracker. */
function newsOf(pushes: Record<string, unknown>[]): PreviewNews[][] {
  let tracker = initialPreviewTracker;
  return pushes.map((push) => {
    const result = detectPreviewNews(tracker, push);
    tracker = result.tracker;
    return result.news;
  });
}

describe("merging state pushes", () => {
  test("starts from the documented defaults", () => {
    expect(initialNativeState).toEqual({ capturing: false, seconds: 0, hostBpm: 0, captureId: 0 });
  });

  test("takes the fields a push carries and keeps the others", () => {
    const first = mergeNativeState(initialNativeState, {
      hostBpm: 120,
      hostPlaying: true,
      version: "0.1.61",
    });
    const second = mergeNativeState(first, { capturing: true, seconds: 1.5, peaks: [0.1, 0.4] });
    expect(second).toEqual({
      capturing: true,
      seconds: 1.5,
      hostBpm: 120,
      captureId: 0,
      hostPlaying: true,
      version: "0.1.61",
      peaks: [0.1, 0.4],
    });
  });

  test.each([
    ["unknown fields", { somethingElse: 3 }],
    ["a wrong kind", { hostBpm: "fast", capturing: 1, peaks: [0.1, "x"] }],
    ["a number that is not finite", { seconds: Number.NaN }],
    ["a push that is not a record", 42],
    ["an array", [1, 2]],
    ["null", null],
  ])("ignores %s and answers the same state", (_, push) => {
    expect(mergeNativeState(initialNativeState, push)).toBe(initialNativeState);
  });

  test("a push that changes nothing answers the same state (no re-render)", () => {
    const state = mergeNativeState(initialNativeState, { hostBpm: 97, hostPlaying: false });
    expect(mergeNativeState(state, { hostBpm: 97, hostPlaying: false, capturing: false })).toBe(
      state,
    );
  });
});

describe("detecting audition news", () => {
  test.each<[string, Record<string, unknown>[], PreviewNews[][]]>([
    [
      "the first previewEnded only primes; an increase ends once; a repeat does nothing",
      [{ previewEnded: 5 }, { previewEnded: 6 }, { previewEnded: 6 }],
      [[], ["tamberlo-preview-ended"], []],
    ],
    [
      "a push without previewEnded keeps the remembered count",
      [{ previewEnded: 2 }, { hostBpm: 90 }, { previewEnded: 3 }],
      [[], [], ["tamberlo-preview-ended"]],
    ],
    [
      "armed, then unarmed and playing, starts once",
      [
        { previewArmed: true, previewPlaying: false },
        { previewArmed: false, previewPlaying: true },
        { previewArmed: false, previewPlaying: true },
      ],
      [[], ["tamberlo-preview-started"], []],
    ],
    [
      "armed, then unarmed and not playing (a cancelled arm), raises nothing",
      [
        { previewArmed: true, previewPlaying: false },
        { previewArmed: false, previewPlaying: false },
        { previewArmed: false, previewPlaying: true },
      ],
      [[], [], []],
    ],
    [
      "a push that leaves previewArmed out keeps it armed",
      [{ previewArmed: true }, { hostBpm: 100 }, { previewArmed: false, previewPlaying: true }],
      [[], [], ["tamberlo-preview-started"]],
    ],
    [
      "playing without an arm first raises nothing",
      [{ previewArmed: false, previewPlaying: true }],
      [[]],
    ],
    [
      "both news in one push, ended first",
      [
        { previewArmed: true, previewEnded: 1 },
        { previewArmed: false, previewPlaying: true, previewEnded: 2 },
      ],
      [[], ["tamberlo-preview-ended", "tamberlo-preview-started"]],
    ],
    [
      "an arm that began and started between two pushes: the start count rose, starts once",
      [
        { previewArmed: false, previewPlaying: true, previewStarted: 3 },
        { previewArmed: false, previewPlaying: true, previewStarted: 4 },
        { previewArmed: false, previewPlaying: true, previewStarted: 4 },
      ],
      [[], ["tamberlo-preview-started"], []],
    ],
    [
      "the start count rising with the armed push's fall raises the news once",
      [
        { previewArmed: true, previewStarted: 0 },
        { previewArmed: false, previewPlaying: true, previewStarted: 1 },
      ],
      [[], ["tamberlo-preview-started"]],
    ],
  ])("%s", (_, pushes, expected) => {
    expect(newsOf(pushes)).toEqual(expected);
  });
});
