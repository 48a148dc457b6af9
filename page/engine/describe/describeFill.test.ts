import { describe, expect, test, vi } from "vitest";
import {
  describeFill,
  DESCRIBE_MESSAGES,
  type FetchAnswer,
  type FetchLike,
} from "./describeFill.ts";
import { describeLocally } from "./describeLocally.ts";

const SERVICE = "https://api.example.test/";
const TEXT = "  triplet snare fill into a crash ";
const SERVICE_SPEC = { label: "From The Service", beats: 1, steps: [{ at: 0, voice: "mid" }] };
const local = (variation = 0) => describeLocally(TEXT.trim(), variation).spec;

const answer = (status: number, body: string): FetchAnswer => ({ status, text: async () => body });
const answering = (status: number, body: unknown) =>
  vi.fn<FetchLike>(async () =>
    answer(status, typeof body === "string" ? body : JSON.stringify(body)),
  );

describe("describeFill", () => {
  test("asks the service at its fill path with the trimmed words, and takes its fill", async () => {
    const fetch = answering(200, { spec: SERVICE_SPEC });
    const outcome = await describeFill(TEXT, { serviceUrl: SERVICE, fetch });
    expect(outcome).toEqual({ ok: true, spec: SERVICE_SPEC, builtLocally: false });
    expect(fetch).toHaveBeenCalledTimes(1);
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe("https://api.example.test/plugin/fill-generate");
    expect(init.method).toBe("POST");
    expect(init.headers).toEqual({ "Content-Type": "application/json" });
    expect(JSON.parse(init.body)).toEqual({
      prompt: "triplet snare fill into a crash",
      source: "plugin",
    });
  });

  test.each([
    ["no service address", { serviceUrl: "" }],
    ["no way to make requests", { serviceUrl: SERVICE, fetch: undefined }],
    ["local building preferred", { serviceUrl: SERVICE, preferLocal: true }],
  ])("builds here with %s, asking nobody", async (_, options) => {
    const fetch = answering(200, { spec: SERVICE_SPEC });
    const outcome = await describeFill(TEXT, { fetch, ...options });
    expect(outcome).toEqual({ ok: true, spec: local(), builtLocally: true });
    expect(fetch).not.toHaveBeenCalled();
  });

  test.each<[string, FetchLike]>([
    ["no connection", async () => Promise.reject(new TypeError("Failed to fetch"))],
    ["a success that is not JSON", async () => answer(200, "<html>captive portal</html>")],
  ])("builds here when the service cannot be reached: %s", async (_, fetch) => {
    const outcome = await describeFill(TEXT, { serviceUrl: SERVICE, fetch, variation: 2 });
    expect(outcome).toEqual({ ok: true, spec: local(2), builtLocally: true });
  });

  test("builds here when the service does not answer in time", async () => {
    const fetch: FetchLike = (_, init) =>
      new Promise((_resolve, reject) =>
        init.signal?.addEventListener("abort", () => reject(new Error("aborted"))),
      );
    const outcome = await describeFill(TEXT, { serviceUrl: SERVICE, fetch, timeoutMs: 10 });
    expect(outcome).toMatchObject({ ok: true, builtLocally: true });
  });

  test.each([
    ["a fill without steps", 200, { spec: { label: "x", steps: [] } }, "noSteps"],
    ["no fill at all", 200, { nothing: true }, "noSteps"],
    ["too many requests", 429, "slow down", "rateLimited"],
    ["a refusal filed as a request", 503, { requested: true }, "requested"],
    ["a refusal", 500, { requested: "yes" }, "refused"],
    ["a refusal that is not JSON", 502, "Bad gateway", "refused"],
  ] as const)("believes the service's answer: %s", async (_, status, body, failure) => {
    const outcome = await describeFill(TEXT, {
      serviceUrl: SERVICE,
      fetch: answering(status, body),
    });
    expect(outcome).toEqual({ ok: false, failure, message: DESCRIBE_MESSAGES[failure] });
  });
});
