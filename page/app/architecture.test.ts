/**
 * The interface's shape: no component imports the bridge client, and only the bridge client
 * names the web view's bridge object or the host file's shim.
 */
import fs from "node:fs";
import path from "node:path";
import { expect, test } from "vitest";

const appDir = import.meta.dirname;
const bridgeClient = path.join(appDir, "bridge/bridge.ts");

function sourceFiles(dir: string): string[] {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.tsx?$/.test(entry.name) && !/\.(test|bench)\.ts$/.test(entry.name) ? [full] : [];
  });
}

/** The code of a file without its comments. */
function code(file: string): string {
  return fs
    .readFileSync(file, "utf8")
    .replace(/\/\*[\s\S]*?\*\//g, "")
    .replace(/(^|[^:])\/\/[^\n]*/g, "$1");
}

const files = sourceFiles(appDir);

test("no component imports the bridge client", () => {
  const importing = files.filter(
    (file) => file.endsWith(".tsx") && /from\s+["'][^"']*bridge\/bridge\.ts["']/.test(code(file)),
  );
  expect(importing.map((file) => path.relative(appDir, file))).toEqual([]);
});

test("only the bridge client names the bridge object and the shim", () => {
  const naming = files.filter(
    (file) => file !== bridgeClient && /__JUCE__|korvexDesktop/.test(code(file)),
  );
  expect(naming.map((file) => path.relative(appDir, file))).toEqual([]);
  expect(code(bridgeClient)).toMatch(/__JUCE__/);
});
