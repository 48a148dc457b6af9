import { describe, expect, test } from "vitest";
import { FEATURED_SLUGS, LAST_SLUGS } from "./korvexShelf.ts";
import {
  EXCLUDED_TITLE_PARTS,
  browseReleases,
  isOfferedRelease,
  readReleaseList,
  releaseOrderKey,
} from "./releaseList.ts";

const GENRE = "Loops and Samples";

describe("which packs are offered", () => {
  test.each<[string, boolean]>([
    ["Trap MIDI Kit", false],
    ["grooves in midi", false],
    ["Midi: Soul Drums", false],
    ["Drums (MiDi)", false],
    ["Midimix Sessions", true],
    ["Premidi Loops", true],
    ["Mesa Grooves", true],
    ...EXCLUDED_TITLE_PARTS.map((part): [string, boolean] => [
      `Big ${part.toUpperCase()} Bundle`,
      false,
    ]),
    ["Graybox Drums", false],
    ["Ableton Packs of Dust", false],
    ["Ableton Live Loops", true],
  ])("%s: %s", (title, offered) => {
    expect(isOfferedRelease({ genre: GENRE, title })).toBe(offered);
  });

  test.each(["loops and samples", "Loops And Samples", "Loops and Samples ", "Presets", ""])(
    "genre %j is not offered",
    (genre) => {
      expect(isOfferedRelease({ genre, title: "Mesa Grooves" })).toBe(false);
    },
  );
});

describe("reading the list", () => {
  const entry = { id: 1, slug: "a", title: "A", genre: GENRE, artworkUrlSm: "x.jpg" };

  test("a list or an object holding one; entries without an id are skipped", () => {
    expect(readReleaseList([entry])).toEqual([{ ...entry, artist: null }]);
    expect(readReleaseList({ releases: [entry, { slug: "no-id" }, null, 7] })).toHaveLength(1);
    expect(readReleaseList({ releases: [{ id: "x" }] })).toEqual([
      { id: "x", slug: "", title: "", artist: null, genre: "", artworkUrlSm: null },
    ]);
  });

  test.each([null, "text", 5, {}, { releases: "many" }, { items: [] }])(
    "%j is not a release list",
    (answer) => {
      expect(() => readReleaseList(answer)).toThrow();
    },
  );
});

describe("ordering", () => {
  const pack = (slug: string) => ({ id: slug, slug, title: slug, genre: GENRE });

  test("featured first even when listed last, the end-of-list two last, others as listed", () => {
    const answer = [
      pack(LAST_SLUGS[1]),
      pack("b"),
      pack(FEATURED_SLUGS[2]),
      pack(LAST_SLUGS[0]),
      pack("a"),
      pack("c"),
      pack(FEATURED_SLUGS[0]),
    ];
    expect(browseReleases(answer).map((r) => r.slug)).toEqual([
      FEATURED_SLUGS[0],
      FEATURED_SLUGS[2],
      "b",
      "a",
      "c",
      LAST_SLUGS[0],
      LAST_SLUGS[1],
    ]);
  });

  test("keys", () => {
    expect(FEATURED_SLUGS.map((slug) => releaseOrderKey(slug))).toEqual([0, 1, 2, 3, 4]);
    expect(LAST_SLUGS.map((slug) => releaseOrderKey(slug))).toEqual([100000, 100001]);
    expect(releaseOrderKey("anything-else")).toBe(5);
  });

  test("hidden packs are dropped before ordering", () => {
    const answer = { releases: [pack("z"), { ...pack(FEATURED_SLUGS[1]), title: "MIDI pack" }] };
    expect(browseReleases(answer).map((r) => r.slug)).toEqual(["z"]);
  });
});
