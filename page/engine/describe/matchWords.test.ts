import { describe, expect, test } from "vitest";
import { matchWords, spellings } from "./matchWords.ts";
import { readWords } from "./readWords.ts";

const phrasesOf = (text: string) => matchWords(readWords(text)).phrases;

describe("reading a description", () => {
  test.each([
    [
      "Lazy, behind-the-beat '60s SOUL fill!",
      ["lazy", "behind", "the", "beat", "60s", "soul", "fill"],
    ],
    ["1970s d&b with hi-hats", ["70s", "d", "and", "b", "with", "hi", "hats"]],
    ["drum'n'bass, the eighties", ["drum", "and", "bass", "the", "80s"]],
  ])("%s", (text, words) => expect(readWords(text)).toEqual(words));

  test("bracketed endings are optional", () => {
    expect(spellings("down the tom(s)")).toEqual(["down the tom", "down the toms"]);
    expect(spellings("crash(es)")).toEqual(["crash", "crashes"]);
  });

  test.each([
    // The longest phrase at a word wins; words it does not know are passed over.
    ["half bar snare roll", ["half bar", "snare", "roll"]],
    ["a kick on the one please", ["kick on the one"]],
    ["tom roll down the kit in 16ths", ["tom", "roll", "down the kit", "16ths"]],
    ["reggae one drop into the one", ["reggae", "one drop", "into the one"]],
    ["drum and bass break", ["drum and bass", "break"]],
    ["blorp wibble", []],
  ])("%s", (text, phrases) => expect(phrasesOf(text)).toEqual(phrases));

  test("a genre or a musical word is understood; a word like fill alone is not", () => {
    expect(matchWords(readWords("jazz")).understood).toBe(true);
    expect(matchWords(readWords("ghost notes")).understood).toBe(true);
    expect(matchWords(readWords("a fill please")).understood).toBe(false);
  });
});
