import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { FetchLike } from "../../engine/describe/describeFill.ts";
import type { DescribedFill } from "../../engine/render/fillTypes.ts";
import {
  BUILT_LOCALLY_MESSAGE,
  BUILT_OFFLINE_MESSAGE,
  BUILT_WHILE_WAITING_MESSAGE,
  DescribeFlow,
  LOCAL_AFTER_MS,
  NOT_A_FILL_MESSAGE,
  SERVICE_REPLACED_MESSAGE,
  RENDER_FAILED_MESSAGE,
} from "./describeFlow.ts";
import { OUTCOME_LIFETIME_MS } from "../hintbar/messageLifetime.ts";

const STEPS = [{ at: 0, voice: "mid", gain: 0.8 }];

/** A fetch answering `status` with `body`, recording what was asked. */
function answering(status: number, body: string) {
  const calls: { url: string; init: Parameters<FetchLike>[1] }[] = [];
  const fetch: FetchLike = async (url, init) => {
    calls.push({ url, init });
    return { status, text: async () => body };
  };
  return { fetch, calls };
}

function flow(
  fetch: FetchLike,
  options: { serviceUrl?: string | null; preferLocal?: boolean } = {},
) {
  const added: DescribedFill[] = [];
  const describe = new DescribeFlow({
    serviceUrl: options.serviceUrl === undefined ? "https://fills.test/" : options.serviceUrl,
    preferLocal: options.preferLocal ?? false,
    fetch,
    now: () => 1700000000000,
    idTaken: (id) => added.some((fill) => fill.id === id),
    addFill: (fill) => added.push(fill),
  });
  return { describe, added };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("submitting a description", () => {
  test("posts the trimmed text as JSON to the fill path and adds the fill, rendering next", async () => {
    const { fetch, calls } = answering(
      200,
      JSON.stringify({ spec: { label: "Roll", steps: STEPS } }),
    );
    const { describe, added } = flow(fetch);
    describe.text.value = "  tom roll  ";
    const done = describe.submit();
    expect([describe.pending.peek(), describe.progress.state.peek()]).toEqual([true, "spec"]);
    await done;
    expect(calls).toEqual([
      {
        url: "https://fills.test/plugin/fill-generate",
        init: expect.objectContaining({
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ prompt: "tom roll", source: "plugin" }),
        }),
      },
    ]);
    expect(added.map((fill) => [fill.id, fill.style.label])).toEqual([
      ["custom:1700000000000", "Roll"],
    ]);
    expect([describe.pending.peek(), describe.progress.state.peek()]).toEqual([false, "render"]);
    expect(describe.text.peek()).toBe("  tom roll  ");
    describe.renderFinished();
    expect(describe.progress.state.peek()).toBe("done");
    vi.advanceTimersByTime(700);
    expect([describe.progress.state.peek(), describe.message.peek()]).toEqual([null, null]);
  });

  test.each([
    {
      status: 429,
      body: "slow down",
      message: "Easy — that's a lot of fills. Try again in a little while.",
    },
    {
      status: 503,
      body: '{"requested":true}',
      message: "Couldn't build that one live — it went to Hollowmere as a fill request instead.",
    },
    {
      status: 500,
      body: '{"requested":"yes"}',
      message: "Couldn't build that fill. Try rewording it.",
    },
    { status: 500, body: "<html>", message: "Couldn't build that fill. Try rewording it." },
  ])("status $status with $body: $message", async ({ status, body, message }) => {
    const { describe, added } = flow(answering(status, body).fetch);
    describe.text.value = "gospel chops";
    await describe.submit();
    expect(added).toEqual([]);
    expect([describe.progress.state.peek(), describe.message.peek()]).toEqual([null, message]);
    expect(describe.pending.peek()).toBe(false);
  });

  test.each([
    ["a spec without steps", '{"spec":{"label":"x","steps":[]}}'],
    ["JSON without a spec", '{"nothing":1}'],
    ["a page that is not JSON", "<html>maintenance</html>"],
  ])("a 2xx answer that is not a fill (%s) builds the fill here and says so", async (_, body) => {
    const { describe, added } = flow(answering(200, body).fetch);
    describe.text.value = "lazy soul fill";
    await describe.submit();
    expect(added.length).toBe(1);
    describe.renderFinished();
    vi.advanceTimersByTime(700);
    expect(describe.message.peek()).toBe(NOT_A_FILL_MESSAGE);
  });

  test("an unreachable service builds the fill here", async () => {
    for (const fetch of [
      (async () => {
        throw new TypeError("Failed to fetch");
      }) as FetchLike,
    ]) {
      const { describe, added } = flow(fetch);
      describe.text.value = "lazy soul fill";
      await describe.submit();
      expect(added.length).toBe(1);
      expect(describe.progress.state.peek()).toBe("render");
      describe.renderFinished();
      vi.advanceTimersByTime(700);
      expect(describe.message.peek()).toBe(BUILT_OFFLINE_MESSAGE);
    }
  });

  test("without a service, or preferring this machine, no request is made", async () => {
    for (const options of [{ serviceUrl: null }, { preferLocal: true }, { serviceUrl: "  " }]) {
      const { fetch, calls } = answering(200, "{}");
      const { describe, added } = flow(fetch, options);
      describe.text.value = "trap hats";
      await describe.submit();
      describe.renderFinished();
      vi.advanceTimersByTime(700);
      expect([calls.length, added.length, describe.message.peek()]).toEqual([
        0,
        1,
        BUILT_LOCALLY_MESSAGE,
      ]);
    }
  });

  test("a built-here note is an outcome: it ends after a few seconds; a refusal stays", async () => {
    const local = flow(answering(0, "").fetch, { serviceUrl: null }).describe;
    local.text.value = "trap hats";
    await local.submit();
    local.renderFinished();
    vi.advanceTimersByTime(700);
    expect(local.message.peek()).toBe(BUILT_LOCALLY_MESSAGE);
    vi.advanceTimersByTime(OUTCOME_LIFETIME_MS - 1);
    expect(local.message.peek()).toBe(BUILT_LOCALLY_MESSAGE);
    vi.advanceTimersByTime(1);
    expect(local.message.peek()).toBeNull();

    const refused = flow(answering(422, JSON.stringify({ error: "Too vague." })).fetch).describe;
    refused.text.value = "something";
    await refused.submit();
    const said = refused.message.peek();
    expect(said).not.toBeNull();
    vi.advanceTimersByTime(10 * OUTCOME_LIFETIME_MS);
    expect(refused.message.peek()).toBe(said);
  });

  test("the same words built here again give another take, and ids stay unique", async () => {
    const { describe, added } = flow(answering(0, "").fetch, { serviceUrl: null });
    describe.text.value = "busy gospel chops whole bar";
    await describe.submit();
    await describe.submit();
    expect(added.map((fill) => fill.id)).toEqual(["custom:1700000000000", "custom:1700000000001"]);
    expect(added[0].spec).not.toEqual(added[1].spec);
  });

  test("under three characters, or while a request is out, nothing is sent", async () => {
    const { fetch, calls } = answering(200, JSON.stringify({ spec: { steps: STEPS } }));
    const { describe } = flow(fetch);
    describe.text.value = " ab ";
    expect(describe.canSubmit()).toBe(false);
    await describe.submit();
    describe.text.value = " abc ";
    expect(describe.canSubmit()).toBe(true);
    const first = describe.submit();
    expect(describe.canSubmit()).toBe(false);
    await describe.submit();
    await first;
    expect(calls.length).toBe(1);
  });

  test("a failed render replaces the message and ends the progress; none to render ends it too", async () => {
    const { describe } = flow(answering(0, "").fetch, { serviceUrl: null });
    describe.text.value = "tom roll";
    await describe.submit();
    describe.renderFailed();
    expect([describe.progress.state.peek(), describe.message.peek()]).toEqual([
      null,
      RENDER_FAILED_MESSAGE,
    ]);
    await describe.submit();
    expect(describe.message.peek()).toBe(null);
    describe.renderAbandoned();
    expect(describe.progress.state.peek()).toBe(null);
  });
});

/** A fetch whose requests hang until the test answers them, the first by default. */
function hanging() {
  const pending: ((status: number, body: string) => void)[] = [];
  const fetch: FetchLike = () =>
    new Promise((resolve) => {
      pending.push((status, body) => resolve({ status, text: async () => body }));
    });
  const answer = (status: number, body: string, request = 0) => pending[request](status, body);
  return { fetch, answer, requests: () => pending.length };
}

describe("a service that hangs", () => {
  /** A flow whose late answers replace the fill built here while `current` says so. */
  function slowFlow(current: () => boolean) {
    const service = hanging();
    const added: DescribedFill[] = [];
    const replaced: [string, string][] = [];
    const describe = new DescribeFlow({
      serviceUrl: "https://fills.test/",
      preferLocal: false,
      fetch: service.fetch,
      now: () => 1700000000000,
      idTaken: (id) => added.some((fill) => fill.id === id),
      addFill: (fill) => added.push(fill),
      replaceFill: (id, fill) => {
        if (!current()) return false;
        replaced.push([id, fill.style.label]);
        added.push(fill);
        return true;
      },
    });
    return { describe, added, replaced, service };
  }

  const serviceFill = JSON.stringify({ spec: { label: "Roll", steps: STEPS } });

  test("after the short wait the fill is built here at once; the late fill replaces it", async () => {
    const { describe, added, replaced, service } = slowFlow(() => true);
    describe.text.value = "tom roll";
    const done = describe.submit();
    await vi.advanceTimersByTimeAsync(LOCAL_AFTER_MS - 1);
    expect(added).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(added.map((fill) => fill.id)).toEqual(["custom:1700000000000"]);
    expect(describe.pending.peek()).toBe(false);
    describe.renderFinished();
    await vi.advanceTimersByTimeAsync(700);
    expect(describe.message.peek()).toBe(BUILT_WHILE_WAITING_MESSAGE);
    service.answer(200, serviceFill);
    await vi.advanceTimersByTimeAsync(0);
    expect(replaced).toEqual([["custom:1700000000000", "Roll"]]);
    expect(describe.message.peek()).toBe(SERVICE_REPLACED_MESSAGE);
  });

  test.each([
    ["the producer moved on (another fill selected)", false, false],
    ["a newer describe went out", true, true],
  ])("the late fill is dropped when %s", async (_, current, submitAgain) => {
    const { describe, replaced, service } = slowFlow(() => current);
    describe.text.value = "tom roll";
    const first = describe.submit();
    await vi.advanceTimersByTimeAsync(LOCAL_AFTER_MS);
    await first;
    if (submitAgain) {
      describe.text.value = "another roll";
      void describe.submit();
      expect(service.requests()).toBe(2);
    }
    service.answer(200, serviceFill, 0);
    await vi.advanceTimersByTimeAsync(0);
    expect(replaced).toEqual([]);
    expect(describe.message.peek()).not.toBe(SERVICE_REPLACED_MESSAGE);
  });
});
