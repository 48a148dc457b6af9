import { expect, test } from "vitest";
import { fetchVersionList, listedVersion } from "./versionList.ts";

type Answer = { status: number; type?: string; body: string } | "network error";

/** A fetch that answers by url from a table and records what was asked. */
function fakeFetch(answers: Record<string, Answer>) {
  const asked: string[] = [];
  const fetchImpl = async (url: string): Promise<Response> => {
    asked.push(url);
    const answer = answers[url];
    if (!answer || answer === "network error") throw new TypeError("Failed to fetch");
    return new Response(answer.body, {
      status: answer.status,
      headers: answer.type ? { "content-type": answer.type } : {},
    });
  };
  return { asked, fetchImpl };
}

const proxy = "korvexdl/versions.json";
const direct = "https://download.example/download/versions.json";
const good = { status: 200, type: "application/json", body: '{"tamberlo":"0.1.62"}' };
const goodDirect = {
  status: 200,
  type: "application/json; charset=utf-8",
  body: '{"tamberlo":"0.2.0"}',
};

test.each<[string, Record<string, Answer>, string | null, string[]]>([
  ["the proxy answers", { [proxy]: good, [direct]: goodDirect }, "0.1.62", [proxy]],
  ["the proxy fails", { [proxy]: "network error", [direct]: goodDirect }, "0.2.0", [proxy, direct]],
  [
    "the proxy answers 502",
    { [proxy]: { ...good, status: 502 }, [direct]: goodDirect },
    "0.2.0",
    [proxy, direct],
  ],
  [
    "the proxy answers HTML",
    { [proxy]: { ...good, type: "text/html" }, [direct]: goodDirect },
    "0.2.0",
    [proxy, direct],
  ],
  [
    "the proxy answers a JSON list",
    { [proxy]: { ...good, body: "[1]" }, [direct]: goodDirect },
    "0.2.0",
    [proxy, direct],
  ],
  [
    "the proxy answers broken JSON",
    { [proxy]: { ...good, body: "{" }, [direct]: goodDirect },
    "0.2.0",
    [proxy, direct],
  ],
  [
    "both fail",
    { [proxy]: "network error", [direct]: { status: 404, body: "" } },
    null,
    [proxy, direct],
  ],
])("%s", async (_, answers, version, asked) => {
  const fake = fakeFetch(answers);
  const list = await fetchVersionList(fake.fetchImpl, proxy, direct);
  expect(listedVersion(list, "tamberlo")).toBe(version);
  expect(fake.asked).toEqual(asked);
});

test("a product entry that is not text is no version", () => {
  expect(listedVersion({ tamberlo: 2 }, "tamberlo")).toBeNull();
  expect(listedVersion({ other: "1.0.0" }, "tamberlo")).toBeNull();
  expect(listedVersion(null, "tamberlo")).toBeNull();
});
