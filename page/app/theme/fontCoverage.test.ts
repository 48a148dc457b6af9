import { readdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, test } from "vitest";

// The page draws every text in its own embedded faces: a machine may have no other font at all,
// and a character none of them holds shows as an empty box. Every character outside ASCII that
// the interface's sources write must fall in the range of one of the page's @font-face rules.

const appDir = resolve(import.meta.dirname, "..");
const fontsCss = readFileSync(resolve(appDir, "../assets/fonts/fonts.css"), "utf8");

function unicodeRanges(css: string): Array<[number, number]> {
  const ranges: Array<[number, number]> = [];
  for (const rule of css.matchAll(/unicode-range:([^;]+);/g))
    for (const part of rule[1].split(",")) {
      const [from, to = from] = part.trim().replace(/^U\+/i, "").split("-");
      ranges.push([parseInt(from, 16), parseInt(to, 16)]);
    }
  return ranges;
}

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.(tsx?|css)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

describe("the page's embedded fonts", () => {
  const ranges = unicodeRanges(fontsCss);
  const covered = (code: number) => ranges.some(([from, to]) => code >= from && code <= to);

  test("the ranges are read", () => {
    expect(ranges.length).toBeGreaterThan(4);
    expect(covered("A".charCodeAt(0))).toBe(true);
    expect(covered(0x2605)).toBe(true);
    expect(covered(0x4e00)).toBe(false);
  });

  test("hold every character outside ASCII that the interface writes", () => {
    const missing = new Set<string>();
    for (const file of sources(appDir))
      for (const char of readFileSync(file, "utf8").match(/[^\p{ASCII}]/gu) ?? [])
        if (!covered(char.codePointAt(0)!))
          missing.add(`${char} (U+${char.codePointAt(0)!.toString(16)})`);
    expect([...missing]).toEqual([]);
  });
});
