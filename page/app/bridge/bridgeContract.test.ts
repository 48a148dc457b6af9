/**
 * The bridge as one contract: every record type the page can send (`TO_NATIVE_MESSAGES`) is
 * handled by a route of the native dispatcher, and every native route is either sent by this
 * page or listed below as kept for another page. The native routes are read from the sources
 * (every `{ "type", handler }` entry of a route table in native/bridge/, however its files are
 * split), so adding a message on one side only fails here.
 */
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, test } from "vitest";
import { TO_NATIVE_MESSAGES } from "./bridge.ts";

const nativeBridgeDir = join(import.meta.dirname, "../../../native/bridge");

/** Routes this page never sends, with the reason each is kept. */
const KEPT_FOR_OTHER_PAGES: Readonly<Record<string, string>> = {
  downloadFree: "the shared desktop page's free-file download",
  readClipboard: "the shared desktop page's clipboard read",
  apiPost: "the shared desktop page's requests to the maker's API",
  kitSample: "the shared desktop page's drum kit",
  kitClear: "the shared desktop page's drum kit",
  kitMidi: "the shared desktop page's drum kit",
  pickSamples: "the shared desktop page's sample folder picker",
  dragExport: "the host file's shim (`korvexDesktop.startDragMidi`), for the shared desktop page",
  saveExport: "the host file's shim (`korvexDesktop.saveMidi`), for the shared desktop page",
};

function cppFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile() && entry.name.endsWith(".cpp"))
    .map((entry) => join(entry.parentPath, entry.name));
}

/**
 * The route types of one source: entries `{ "type", handler }` whose handler is a lambda
 * (`[`), a function or member pointer (`&`), or a name the same file declares as a handler.
 * Records built for the page (`{ "field", value }` inside `makeRecord`) are not routes.
 */
function routeTypes(source: string): string[] {
  const code = source.replace(/\/\/[^\n]*/g, "");
  const handlerNames = new Set(
    [...code.matchAll(/\bHandler\s+(\w+)\s*=/g)].map((match) => match[1]),
  );
  const types: string[] = [];
  for (const match of code.matchAll(/\{\s*"(\w+)"\s*,\s*([[&]|\w+)/g)) {
    const [, type, handler] = match;
    if (handler === "[" || handler === "&" || handlerNames.has(handler)) types.push(type);
  }
  return types;
}

const sources = cppFiles(nativeBridgeDir).map((path) => ({
  path: relative(nativeBridgeDir, path),
  text: readFileSync(path, "utf8"),
}));
const routes = sources.flatMap((source) => routeTypes(source.text));
const pageTypes = Object.keys(TO_NATIVE_MESSAGES);

describe("the bridge contract", () => {
  test("the native route table is found", () => {
    expect(routes).toContain("ready");
    expect(new Set(routes).size).toBe(routes.length);
  });

  test("every type the page can send has a native route", () => {
    expect(pageTypes.filter((type) => !routes.includes(type))).toEqual([]);
  });

  test("every native route is sent by the page or kept for another page", () => {
    const unused = routes.filter((type) => !pageTypes.includes(type));
    expect(unused.filter((type) => !(type in KEPT_FOR_OTHER_PAGES))).toEqual([]);
  });

  test("every route kept for another page still exists and is not also sent by this page", () => {
    for (const type of Object.keys(KEPT_FOR_OTHER_PAGES)) {
      expect(routes).toContain(type);
      expect(pageTypes).not.toContain(type);
    }
  });

  test.each([
    ["a lambda route", `{ "previewStop", [] (E& e, const var&) { e.stop(); } },`, ["previewStop"]],
    ["a member pointer route", `{ "ready", &Dispatcher::ready },`, ["ready"]],
    [
      "a named handler",
      `static const Handler save = [] (E&, const var&) {};\n{ "saveExport", save },`,
      ["saveExport"],
    ],
    ["a record field, not a route", `makeRecord ({ { "reqId", reqId }, { "text", text } })`, []],
    ["a commented-out route", `// { "old", [] (E&, const var&) {} },`, []],
  ])("reads %s", (_, source, expected) => {
    expect(routeTypes(source)).toEqual(expected);
  });
});
