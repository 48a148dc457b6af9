/**
 * Finds the vocabulary's phrases and the genre words in a description's words, left to right,
 * the longest phrase starting at each word first. Words matching nothing are ignored.
 */
import type { IntentEffect } from "./fillIntent.ts";
import { GENRES } from "./genres.ts";
import { TITLE_WORDS, VOCABULARY } from "./vocabulary.ts";

export interface MatchedWords {
  /** The effects of the words matched, in text order. */
  effects: IntentEffect[];
  /** The takes of each genre named, in text order. */
  genres: (readonly IntentEffect[])[];
  /** The phrases matched (title words included), as read, in text order. */
  phrases: string[];
  /** Those of `phrases` that only name a fill ("fill", "break"). */
  titleOnly: string[];
  /** Whether any word changed the fill (a genre counts; "fill" alone does not). */
  understood: boolean;
}

interface Pattern {
  words: string[];
  effect?: IntentEffect;
  takes?: readonly IntentEffect[];
}

/** "tom(s) roll" → ["tom roll", "toms roll"]: every spelling with and without bracketed endings. */
export function spellings(phrase: string): string[] {
  return phrase.split(" ").reduce<string[]>(
    (heads, word) => {
      const optional = /^(.*)\((\w+)\)$/.exec(word);
      const forms = optional ? [optional[1], optional[1] + optional[2]] : [word];
      return heads.flatMap((head) => forms.map((form) => (head ? `${head} ${form}` : form)));
    },
    [""],
  );
}

/** Every pattern by its first word, longest first. */
let patterns: Map<string, Pattern[]> | null = null;

/**
 * The patterns, made on the first describe rather than when the page's script loads (the
 * spellings of the whole vocabulary are worth a few tens of ms there, before the first phrase).
 */
function patternsByFirstWord(): Map<string, Pattern[]> {
  patterns ??= makePatterns();
  return patterns;
}

function makePatterns(): Map<string, Pattern[]> {
  const all: Pattern[] = [];
  const add = (phrases: readonly string[], pattern: Omit<Pattern, "words">) => {
    for (const phrase of phrases) {
      for (const spelling of spellings(phrase))
        all.push({ ...pattern, words: spelling.split(" ") });
    }
  };
  for (const entry of VOCABULARY) add(entry.phrases, { effect: entry.effect });
  for (const genre of GENRES) add(genre.phrases, { takes: genre.takes });
  add(TITLE_WORDS.phrases, {});
  const byFirst = new Map<string, Pattern[]>();
  for (const pattern of all) {
    const list = byFirst.get(pattern.words[0]) ?? [];
    list.push(pattern);
    byFirst.set(pattern.words[0], list);
  }
  for (const list of byFirst.values()) list.sort((a, b) => b.words.length - a.words.length);
  return byFirst;
}

function matchesAt(words: readonly string[], at: number, pattern: Pattern): boolean {
  return pattern.words.every((word, k) => words[at + k] === word);
}

export function matchWords(words: readonly string[]): MatchedWords {
  const matched: MatchedWords = {
    effects: [],
    genres: [],
    phrases: [],
    titleOnly: [],
    understood: false,
  };
  for (let at = 0; at < words.length;) {
    const pattern = patternsByFirstWord()
      .get(words[at])
      ?.find((p) => matchesAt(words, at, p));
    if (!pattern) {
      at++;
      continue;
    }
    const phrase = pattern.words.join(" ");
    matched.phrases.push(phrase);
    if (!pattern.effect && !pattern.takes) matched.titleOnly.push(phrase);
    if (pattern.effect && Object.keys(pattern.effect).length > 0) {
      matched.effects.push(pattern.effect);
      matched.understood = true;
    }
    if (pattern.takes) {
      matched.genres.push(pattern.takes);
      matched.understood = true;
    }
    at += pattern.words.length;
  }
  return matched;
}
