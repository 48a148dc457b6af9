/**
 * The Korvex release list as the browser shows it: only drum-loop packs (genre exactly "Loops and
 * Samples", and no title naming MIDI, project sessions or locked and multitrack bundles), the
 * featured packs first and the end-of-list packs last, every other pack in the server's order.
 */
import { FEATURED_SLUGS, LAST_SLUGS } from "./korvexShelf.ts";

/** One pack as the list gives it. */
export interface Release {
  readonly id: string | number;
  readonly slug: string;
  readonly title: string;
  readonly artist: string | null;
  readonly genre: string;
  /** Small cover image address, or null. */
  readonly artworkUrlSm: string | null;
}

/** The genre of the packs the browser offers, compared exactly. */
export const LOOP_GENRE = "Loops and Samples";

/** Title fragments (any letter case) of packs that hold no usable drum loops. */
export const EXCLUDED_TITLE_PARTS: readonly string[] = [
  "locked",
  "multitrack",
  "maschine",
  "ableton pack",
  "pro tools session",
  "graybox",
  "revival",
  "sample library",
];

const MIDI_WORD = /\bmidi\b/i;

function text(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

/** A list entry as a release, or null when it has no id. */
function readRelease(entry: unknown): Release | null {
  if (typeof entry !== "object" || entry === null) return null;
  const record = entry as Record<string, unknown>;
  const id = record.id;
  if (typeof id !== "string" && typeof id !== "number") return null;
  return {
    id,
    slug: text(record.slug) ?? "",
    title: text(record.title) ?? "",
    artist: text(record.artist) || null,
    genre: text(record.genre) ?? "",
    artworkUrlSm: text(record.artworkUrlSm) || null,
  };
}

/**
 * The releases of a list answer: a list, or an object whose `releases` is one. Anything else is
 * not a release list and throws; entries without an id are skipped.
 */
export function readReleaseList(answer: unknown): Release[] {
  const list = Array.isArray(answer)
    ? answer
    : typeof answer === "object" && answer !== null
      ? (answer as { releases?: unknown }).releases
      : undefined;
  if (!Array.isArray(list)) throw new Error("the answer holds no release list");
  return list.map(readRelease).filter((release): release is Release => release !== null);
}

/** Whether the browser offers a pack. */
export function isOfferedRelease(release: Pick<Release, "genre" | "title">): boolean {
  if (release.genre !== LOOP_GENRE) return false;
  const title = release.title.toLowerCase();
  return !MIDI_WORD.test(title) && !EXCLUDED_TITLE_PARTS.some((part) => title.includes(part));
}

/** Featured packs by their position (0..4), end-of-list packs at 100000 and up, others 5. */
export function releaseOrderKey(
  slug: string,
  featured: readonly string[] = FEATURED_SLUGS,
  last: readonly string[] = LAST_SLUGS,
): number {
  const first = featured.indexOf(slug);
  if (first >= 0) return first;
  const end = last.indexOf(slug);
  return end >= 0 ? 100000 + end : 5;
}

/** The offered packs in the browser's order (a stable sort: equal keys keep the server's order). */
export function browseReleases(answer: unknown): Release[] {
  return readReleaseList(answer)
    .filter(isOfferedRelease)
    .map((release, index) => ({ release, index, key: releaseOrderKey(release.slug) }))
    .sort((a, b) => a.key - b.key || a.index - b.index)
    .map((entry) => entry.release);
}
