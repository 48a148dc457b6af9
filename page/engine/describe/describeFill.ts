/**
 * Describe-a-fill: asks the maker's fill service when one is configured and answers with its
 * fill; builds the fill on this machine when no service is configured, when local building is
 * preferred, or when the service cannot be reached (no connection, no answer in time, or an answer
 * that is not JSON). A service that answers with a refusal is believed: its outcome is returned.
 * Pure apart from the injected `fetch`.
 */
import type { DescribedSpec } from "../render/fillTypes.ts";
import { describeLocally } from "./describeLocally.ts";

/** The path of the fill service under the API server's base address. */
export const FILL_SERVICE_PATH = "/plugin/fill-generate";
/** How long the service may take before the fill is built here instead. */
const DEFAULT_TIMEOUT_MS = 20_000;

/** The messages of the service's refusals, as the status line shows them. */
export const DESCRIBE_MESSAGES = {
  noSteps: "Couldn't build that fill. Try rewording it.",
  rateLimited: "Easy — that's a lot of fills. Try again in a little while.",
  requested: "Couldn't build that one live — it went to Hollowmere as a fill request instead.",
  refused: "Couldn't build that fill. Try rewording it.",
} as const;

export type DescribeFailure = keyof typeof DESCRIBE_MESSAGES;

export type DescribeOutcome =
  | { ok: true; spec: DescribedSpec; builtLocally: boolean }
  | { ok: false; failure: DescribeFailure; message: string };

/** The part of a fetch answer the client reads. */
export interface FetchAnswer {
  status: number;
  text(): Promise<string>;
}

export type FetchLike = (
  url: string,
  init: { method: "POST"; headers: Record<string, string>; body: string; signal?: AbortSignal },
) => Promise<FetchAnswer>;

export interface DescribeOptions {
  /** The API server's base address; none (or empty) builds locally. */
  serviceUrl?: string | null;
  /** How requests are made; none builds locally. */
  fetch?: FetchLike;
  /** Build locally without asking the service. */
  preferLocal?: boolean;
  /** The local describer's variation ("again"); 0 is the first take. */
  variation?: number;
  /** Milliseconds before an unanswered request counts as unreachable. */
  timeoutMs?: number;
}

function failed(failure: DescribeFailure): DescribeOutcome {
  return { ok: false, failure, message: DESCRIBE_MESSAGES[failure] };
}

function hasSteps(spec: unknown): spec is DescribedSpec {
  if (typeof spec !== "object" || spec === null) return false;
  const steps = (spec as DescribedSpec).steps;
  return Array.isArray(steps) && steps.length > 0;
}

/** The service's answer read as an outcome, or null when it is unreadable (counts as unreachable). */
async function readAnswer(answer: FetchAnswer): Promise<DescribeOutcome | null> {
  const ok = answer.status >= 200 && answer.status < 300;
  if (answer.status === 429) return failed("rateLimited");
  let body: unknown;
  try {
    body = JSON.parse(await answer.text());
  } catch {
    return ok ? null : failed("refused");
  }
  const record = typeof body === "object" && body !== null ? (body as Record<string, unknown>) : {};
  if (!ok) return failed(record.requested === true ? "requested" : "refused");
  return hasSteps(record.spec)
    ? { ok: true, spec: record.spec, builtLocally: false }
    : failed("noSteps");
}

async function askService(
  url: string,
  prompt: string,
  fetcher: FetchLike,
  timeoutMs: number,
): Promise<DescribeOutcome | null> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), timeoutMs);
  try {
    const answer = await fetcher(url, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ prompt, source: "plugin" }),
      signal: abort.signal,
    });
    return await readAnswer(answer);
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

/** A fill for the words: the service's when it answers, else one built on this machine. */
export async function describeFill(
  text: string,
  options: DescribeOptions = {},
): Promise<DescribeOutcome> {
  const prompt = text.trim();
  const base = options.serviceUrl?.trim().replace(/\/+$/, "");
  if (base && options.fetch && !options.preferLocal) {
    const timeoutMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
    const outcome = await askService(base + FILL_SERVICE_PATH, prompt, options.fetch, timeoutMs);
    if (outcome) return outcome;
  }
  return { ok: true, spec: describeLocally(prompt, options.variation).spec, builtLocally: true };
}
