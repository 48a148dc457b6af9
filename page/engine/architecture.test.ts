/**
 * The engine's shape: its modules import each other without circles (type imports included),
 * and none imports the interface, the DOM framework or the bridge.
 */
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test } from "vitest";

const engineDir = path.dirname(fileURLToPath(import.meta.url));

function sourceFiles(dir: string): string[] {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.tsx?$/.test(entry.name) && !/\.(test|bench)\.ts$/.test(entry.name) ? [full] : [];
  });
}

/** Every module specifier a file names in an import or export statement, or a dynamic import. */
function specifiers(file: string): string[] {
  const text = fs.readFileSync(file, "utf8");
  const found: string[] = [];
  for (const match of text.matchAll(/(?:^|\n)\s*(?:import|export)[^;"']*?from\s*["']([^"']+)["']/g))
    found.push(match[1]);
  for (const match of text.matchAll(/import\(\s*["']([^"']+)["']\s*\)/g)) found.push(match[1]);
  for (const match of text.matchAll(/(?:^|\n)\s*import\s*["']([^"']+)["']/g)) found.push(match[1]);
  return found;
}

const files = sourceFiles(engineDir);
const graph = new Map(
  files.map((file) => [
    file,
    specifiers(file)
      .filter((spec) => spec.startsWith("."))
      .map((spec) => path.resolve(path.dirname(file), spec)),
  ]),
);

test("no engine module imports the interface, the DOM framework or the bridge", () => {
  const offending = files.flatMap((file) =>
    specifiers(file)
      .filter((spec) =>
        spec.startsWith(".")
          ? !path.resolve(path.dirname(file), spec).startsWith(engineDir + path.sep)
          : /^(preact|@preact)(\/|$)/.test(spec),
      )
      .map((spec) => `${path.relative(engineDir, file)} → ${spec}`),
  );
  expect(offending).toEqual([]);
});

test("the engine's modules import each other without circles", () => {
  const state = new Map<string, "open" | "done">();
  const circles: string[] = [];
  const visit = (file: string, trail: string[]) => {
    if (state.get(file) === "done") return;
    if (state.get(file) === "open") {
      const loop = trail.slice(trail.indexOf(file)).concat(file);
      circles.push(loop.map((f) => path.relative(engineDir, f)).join(" → "));
      return;
    }
    state.set(file, "open");
    for (const next of graph.get(file) ?? []) visit(next, [...trail, file]);
    state.set(file, "done");
  };
  for (const file of files) visit(file, []);
  expect(circles).toEqual([]);
});
