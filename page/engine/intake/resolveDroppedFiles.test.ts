import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { bytesToBase64 } from "../core/base64.ts";
import {
  DRAG_PATHS_TIMEOUT_MS,
  makeResolveDroppedFiles,
  READ_SAMPLE_TIMEOUT_MS,
  type DropBridge,
  type DropRequest,
} from "./resolveDroppedFiles.ts";

type Answer = (eventId: string, record: unknown) => void;

/** A bridge whose native side is `respond`: it may answer at once, later, or never. */
function fakeBridge(respond: (request: DropRequest, answer: Answer) => void) {
  const handlers = new Map<string, ((record: unknown) => void)[]>();
  const sent: DropRequest[] = [];
  const answer: Answer = (eventId, record) => handlers.get(eventId)?.forEach((h) => h(record));
  const bridge: DropBridge = {
    emitEvent: (_eventId, record) => {
      sent.push(record);
      respond(record, answer);
    },
    addEventListener: (eventId, handler) => {
      handlers.set(eventId, [...(handlers.get(eventId) ?? []), handler]);
    },
  };
  return { bridge, sent, answer, handlers };
}

/** A native side that lists `paths` and reads every file as `contents` of its path. */
function nativeSide(paths: unknown, read: (path: string) => Record<string, unknown> | undefined) {
  return (request: DropRequest, answer: Answer) => {
    if (request.type === "dragPaths") answer("zkDragPaths", { id: request.id, paths });
    else {
      const reply = read(request.path);
      if (reply) answer("zkSampleData", { id: request.id, ...reply });
    }
  };
}

const encoded = (text: string) => bytesToBase64(new TextEncoder().encode(text));
const dropped = (name: string, type = "audio/wav") =>
  new File(["dropped"], name, { type, lastModified: 1234 });

describe("resolveDroppedFiles", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test("without the native side, or with no files, the list comes back unchanged", async () => {
    const files = [dropped("loop.wav")];
    expect(await makeResolveDroppedFiles(() => null)(files)).toEqual(files);
    const { bridge, sent } = fakeBridge(() => {});
    expect(await makeResolveDroppedFiles(() => bridge)([])).toEqual([]);
    expect(sent).toEqual([]);
  });

  test("a dropped file found on the pasteboard is replaced by the bytes read from disk", async () => {
    const { bridge, sent } = fakeBridge(
      nativeSide(["/Users/me/notes.txt", "/Users/me/Loops/loop.wav"], (path) => ({
        base64: encoded(`read ${path}`),
      })),
    );
    const notes = dropped("notes.txt", "text/plain");
    const [loop, same] = await makeResolveDroppedFiles(() => bridge)([dropped("loop.wav"), notes]);
    expect(await loop.text()).toBe("read /Users/me/Loops/loop.wav");
    expect([loop.name, loop.type, loop.lastModified]).toEqual(["loop.wav", "audio/wav", 1234]);
    expect(same).toBe(notes);
    expect(sent).toEqual([
      { type: "dragPaths", id: "d1" },
      { type: "readSample", id: "s1", path: "/Users/me/Loops/loop.wav" },
    ]);
  });

  test.each([
    ["no path ends in the name", ["/a/other.wav", "/a/loop.wav.bak"], "loop.wav"],
    ["a name the native side does not read", ["/a/loop.aifc"], "loop.aifc"],
    ["a path whose last component only starts with the name", ["/a/loop.wav/x"], "loop.wav"],
  ])("%s: the dropped file is kept", async (_name, paths, fileName) => {
    const { bridge, sent } = fakeBridge(nativeSide(paths, () => ({ base64: encoded("x") })));
    const file = dropped(fileName);
    expect(await makeResolveDroppedFiles(() => bridge)([file])).toEqual([file]);
    expect(sent.map((r) => r.type)).toEqual(["dragPaths"]);
  });

  test.each([
    ["an empty list", []],
    ["a list that is not an array", "/a/loop.wav"],
    ["no list at all", undefined],
  ])("%s of paths reads nothing", async (_name, paths) => {
    const { bridge, sent } = fakeBridge(nativeSide(paths, () => ({ base64: encoded("x") })));
    const file = dropped("loop.wav");
    expect(await makeResolveDroppedFiles(() => bridge)([file])).toEqual([file]);
    expect(sent).toHaveLength(1);
  });

  test.each([
    ["an error answer", { error: "not found" }],
    ["Base64 that does not decode", { base64: "@@@" }],
    ["a base64 field that is not text", { base64: 7 }],
  ])("a failed read (%s) keeps the dropped file", async (_name, reply) => {
    const { bridge } = fakeBridge(nativeSide(["/a/loop.wav"], () => reply));
    const file = dropped("loop.wav");
    expect(await makeResolveDroppedFiles(() => bridge)([file])).toEqual([file]);
  });

  test("no path list within 1500 ms: the files as delivered; the late list is ignored", async () => {
    const { bridge, answer, sent } = fakeBridge(() => {});
    const file = dropped("loop.wav");
    const result = makeResolveDroppedFiles(() => bridge)([file]);
    await vi.advanceTimersByTimeAsync(DRAG_PATHS_TIMEOUT_MS - 1);
    let settled = false;
    void result.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await result).toEqual([file]);
    answer("zkDragPaths", { id: "d1", paths: ["/a/loop.wav"] });
    expect(sent).toHaveLength(1);
  });

  test("a read unanswered for 60 s is dropped; its late answer changes nothing", async () => {
    const { bridge, answer } = fakeBridge(nativeSide(["/a/loop.wav"], () => undefined));
    const file = dropped("loop.wav");
    const result = makeResolveDroppedFiles(() => bridge)([file]);
    await vi.advanceTimersByTimeAsync(READ_SAMPLE_TIMEOUT_MS);
    expect(await result).toEqual([file]);
    answer("zkSampleData", { id: "s1", base64: encoded("late") });
  });

  test("reads run in parallel and the list keeps its order whatever order answers come in", async () => {
    const pending: [string, string][] = [];
    const { bridge, answer } = fakeBridge((request, reply) => {
      if (request.type === "dragPaths")
        reply("zkDragPaths", { id: request.id, paths: ["/x/a.wav", "/x/b.mp3"] });
      else pending.push([request.id, request.path]);
    });
    const result = makeResolveDroppedFiles(() => bridge)([dropped("a.wav"), dropped("b.mp3")]);
    await vi.advanceTimersByTimeAsync(0);
    expect(pending.map(([id]) => id)).toEqual(["s1", "s2"]);
    for (const [id, path] of [...pending].reverse())
      answer("zkSampleData", { id, base64: encoded(path) });
    expect(await Promise.all((await result).map((f) => f.text()))).toEqual([
      "/x/a.wav",
      "/x/b.mp3",
    ]);
  });

  test("listeners are registered once and request ids count on across drops", async () => {
    const { bridge, sent, handlers } = fakeBridge(
      nativeSide(["/a/loop.wav"], () => ({ base64: encoded("x") })),
    );
    const resolve = makeResolveDroppedFiles(() => bridge);
    await resolve([dropped("loop.wav")]);
    await resolve([dropped("loop.wav")]);
    expect(sent.map((r) => r.id)).toEqual(["d1", "s1", "d2", "s2"]);
    expect([...handlers.values()].map((list) => list.length)).toEqual([1, 1]);
  });

  test("answers with unknown or missing ids are ignored", async () => {
    const { bridge, answer } = fakeBridge((request, reply) => {
      reply("zkDragPaths", { id: "d99", paths: ["/a/loop.wav"] });
      reply("zkDragPaths", { paths: ["/a/loop.wav"] });
      reply("zkDragPaths", null);
      if (request.type === "dragPaths") reply("zkDragPaths", { id: request.id, paths: [] });
    });
    const file = dropped("loop.wav");
    expect(await makeResolveDroppedFiles(() => bridge)([file])).toEqual([file]);
    answer("zkSampleData", { id: "s1", base64: encoded("stray") });
  });
});
