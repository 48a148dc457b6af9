import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { makeAudioData } from "../../engine/core/audioData.ts";
import { writeWav } from "../../engine/export/wavWriter.ts";
import { bytesToBase64 } from "../../engine/core/base64.ts";
import {
  NATIVE_STRETCH_TIMEOUT_MS,
  STRETCH_RESULT_EVENT,
  nativePreview,
  openExternal,
  requestNativeStretch,
  sendToNative,
  startBridge,
  type JuceBackend,
  type KorvexDesktop,
} from "./bridge.ts";
import { createNativeStore, type NativeStore } from "../store/nativeState.ts";

/** A window with an event target, a recording bridge and a shim whose stretch records too. */
function fakeWindow(withBridge: boolean) {
  const target = new EventTarget();
  const sent: { id: string; record: Record<string, unknown> }[] = [];
  const handlers = new Map<string, ((record: unknown) => void)[]>();
  const backend: JuceBackend = {
    emitEvent: (id, record) => sent.push({ id, record: record as Record<string, unknown> }),
    addEventListener: (id, handler) => {
      handlers.set(id, [...(handlers.get(id) ?? []), handler]);
      return id;
    },
  };
  const stretch = (record: { reqId: string; base64: string; ratio: number }) =>
    backend.emitEvent("zkToNative", { ...record, type: "stretchAudio" });
  const desktop = {
    version: "plugin",
    get stretch() {
      return win.__JUCE__ ? stretch : undefined;
    },
    get preview() {
      return win.__JUCE__ ? ({} as KorvexDesktop["preview"]) : undefined;
    },
  } as unknown as KorvexDesktop;
  const win = Object.assign(target, {
    __JUCE__: withBridge ? { backend } : undefined,
    korvexDesktop: desktop,
  });
  const deliver = (id: string, record: unknown) => handlers.get(id)?.forEach((h) => h(record));
  return { win, sent, handlers, deliver };
}

const loop = makeAudioData([new Float32Array([0, 0.5, -0.5, 0.25])], 48000);
const stretchedBase64 = bytesToBase64(
  writeWav(makeAudioData([new Float32Array([0.5, -0.5])], 48000), 32),
);

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("without the bridge", () => {
  test("sends nothing, offers no preview and answers no stretch at once", async () => {
    const fake = fakeWindow(false);
    vi.stubGlobal("window", fake.win);
    sendToNative({ type: "startCapture" });
    expect(nativePreview()).toBeUndefined();
    await expect(requestNativeStretch(loop, 1.2)).resolves.toBeNull();
    expect(startBridge(() => [])).toBe(false);
    expect(fake.sent).toEqual([]);
  });

  test("an external link opens in a new tab without an opener", () => {
    const fake = fakeWindow(false);
    const open = vi.fn();
    vi.stubGlobal("window", Object.assign(fake.win, { open }));
    openExternal("https://example.com/plugins");
    expect(open).toHaveBeenCalledWith(
      "https://example.com/plugins",
      "_blank",
      "noopener,noreferrer",
    );
  });
});

test("with the bridge an external link goes to the native side", () => {
  const fake = fakeWindow(true);
  const open = vi.fn();
  vi.stubGlobal("window", Object.assign(fake.win, { open }));
  openExternal("https://example.com/plugins");
  expect(open).not.toHaveBeenCalled();
  expect(fake.sent).toEqual([
    { id: "zkToNative", record: { type: "openExternal", url: "https://example.com/plugins" } },
  ]);
});

describe("with the bridge", () => {
  let fake: ReturnType<typeof fakeWindow>;
  // A fresh module per test: "ready" goes out once per page; a fresh native store per test.
  let bridge: typeof import("./bridge.ts");
  let store: NativeStore;
  beforeEach(async () => {
    fake = fakeWindow(true);
    vi.stubGlobal("window", fake.win);
    vi.resetModules();
    bridge = await import("./bridge.ts");
    store = createNativeStore();
  });

  test("start registers both listeners before sending ready, once", () => {
    expect(bridge.startBridge(store.receive)).toBe(true);
    expect(bridge.startBridge(store.receive)).toBe(true);
    expect([...fake.handlers.keys()]).toEqual(["zkFromNative", "zkStretchResult"]);
    expect(fake.sent).toEqual([{ id: "zkToNative", record: { type: "ready" } }]);
  });

  test("pushes merge into the store and raise the audition events", () => {
    const raised: string[] = [];
    for (const name of ["tamberlo-preview-started", "tamberlo-preview-ended"])
      fake.win.addEventListener(name, () => raised.push(name));
    bridge.startBridge(store.receive);
    fake.deliver("zkFromNative", { previewEnded: 5, previewArmed: true, hostBpm: 120 });
    fake.deliver("zkFromNative", { previewEnded: 6 });
    fake.deliver("zkFromNative", { previewEnded: 6, previewArmed: false, previewPlaying: true });
    expect(raised).toEqual(["tamberlo-preview-ended", "tamberlo-preview-started"]);
    expect(store.state.value.hostBpm).toBe(120);
    expect(store.hostPlaying.value).toBe(false);
  });

  test("stretch results are raised as a window event with the whole record", () => {
    const details: unknown[] = [];
    fake.win.addEventListener(bridge.STRETCH_RESULT_EVENT, (event) =>
      details.push((event as CustomEvent).detail),
    );
    bridge.startBridge(store.receive);
    fake.deliver("zkStretchResult", { reqId: "r1", error: "bad request" });
    expect(details).toEqual([{ reqId: "r1", error: "bad request" }]);
  });

  test("a stretch is answered by the result with its request id", async () => {
    const answer = bridge.requestNativeStretch(loop, 1.25);
    const request = fake.sent.at(-1)!.record;
    expect(request).toMatchObject({ type: "stretchAudio", ratio: 1.25 });
    expect(request.reqId).toMatch(/^[0-9a-z]+$/);
    expect(typeof request.base64).toBe("string");
    const other = { reqId: "someone-else", base64: stretchedBase64 };
    fake.win.dispatchEvent(new CustomEvent(STRETCH_RESULT_EVENT, { detail: other }));
    fake.win.dispatchEvent(
      new CustomEvent(STRETCH_RESULT_EVENT, {
        detail: { reqId: request.reqId, base64: stretchedBase64 },
      }),
    );
    const audio = await answer;
    expect(audio?.length).toBe(2);
    expect(Array.from(audio!.getChannelData(0))).toEqual([0.5, -0.5]);
  });

  test.each([
    ["an error answer", { error: "bad request" }],
    ["an unreadable WAV", { base64: "bm90IGEgd2F2" }],
    ["an empty WAV text", { base64: "" }],
  ])("%s answers nothing", async (_, fields) => {
    const answer = bridge.requestNativeStretch(loop, 0.8);
    const { reqId } = fake.sent.at(-1)!.record;
    fake.win.dispatchEvent(new CustomEvent(STRETCH_RESULT_EVENT, { detail: { reqId, ...fields } }));
    await expect(answer).resolves.toBeNull();
  });

  test("no answer within 30 s answers nothing; a late answer is ignored", async () => {
    vi.useFakeTimers();
    let settled: unknown = "pending";
    void bridge.requestNativeStretch(loop, 2).then((audio) => (settled = audio));
    const { reqId } = fake.sent.at(-1)!.record;
    await vi.advanceTimersByTimeAsync(NATIVE_STRETCH_TIMEOUT_MS - 1);
    expect(settled).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBeNull();
    fake.win.dispatchEvent(
      new CustomEvent(STRETCH_RESULT_EVENT, { detail: { reqId, base64: stretchedBase64 } }),
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBeNull();
  });
});
