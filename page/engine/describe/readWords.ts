/**
 * The words of a description as the describer reads them: lower case, split at anything that is
 * not a letter or digit (so "behind-the-beat", "hi-hat" and "16th-note" come apart), eras written
 * one way ("sixties", "'60s", "1960s" → "60s"), "&" and a lone "n" read as "and".
 */

/** The longest description read, as the describe field allows. */
export const MAX_DESCRIPTION_CHARS = 300;

const ERA_WORDS: Record<string, string> = {
  sixties: "60s",
  seventies: "70s",
  eighties: "80s",
  nineties: "90s",
};

/** The words of `text`, in order. */
export function readWords(text: string): string[] {
  const cleaned = text
    .slice(0, MAX_DESCRIPTION_CHARS)
    .toLowerCase()
    .replace(/[\u2018\u2019\u02bc`]/g, "'")
    // '60s, 60's, 1960s → 60s
    .replace(/\b(?:19)?([6-9]0)'?s\b/g, " $1s ")
    .replace(/&/g, " and ");
  return cleaned
    .split(/[^a-z0-9]+/)
    .filter((word) => word.length > 0)
    .map((word) => ERA_WORDS[word] ?? (word === "n" ? "and" : word));
}
