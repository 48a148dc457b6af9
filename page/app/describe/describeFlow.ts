/// <reference types="vite/client" />
/**
 * Describe-a-fill: the form's text, the request, its outcome and the progress that follows it.
 * A submitted text goes to the maker's fill service (POST "/plugin/fill-generate" on the API
 * server, directly from the page); a service that answers is believed, whether it sends a fill or
 * refuses. When the service cannot be reached (no connection, an answer that is not JSON) or
 * answers a success that is not a fill, the fill is built on this machine instead, and the status
 * line says so once the fill is on the phrase. A service that has not answered within a short
 * wait gets a fill built here at once; its own fill replaces that one if it comes while the
 * producer has not moved on. A build-time setting, VITE_TAMBERLO_DESCRIBE_LOCAL_FIRST=1, makes the
 * local describer the first choice.
 */
import { batch, signal } from "@preact/signals";
import {
  describeFill,
  type DescribeOutcome,
  type FetchLike,
} from "../../engine/describe/describeFill.ts";
import { makeDescribedFill } from "../../engine/library/describedFill.ts";
import type { DescribedFill } from "../../engine/render/fillTypes.ts";
import { SYSTEM_CLOCK, TimedMessage, type MessageClock } from "../hintbar/messageLifetime.ts";
import { API_BASE_URL } from "../shell/makerAddresses.ts";
import { DescribeProgress, PROGRESS_TEXTS } from "./describeProgress.ts";

/** Fewer trimmed characters than this cannot be submitted. */
export const MIN_DESCRIBE_CHARS = 3;
export const MAX_DESCRIBE_CHARS = 300;

export const UNREACHABLE_MESSAGE = "Couldn't reach the fill service — check your connection.";
export const RENDER_FAILED_MESSAGE = "Couldn't render that fill on this loop.";
/** After a fill built here because it was asked to be (no service, or local first). */
export const BUILT_LOCALLY_MESSAGE = "Built on this machine — it's on the phrase.";
/** After a fill built here because the service had not answered within the short wait. */
export const BUILT_WHILE_WAITING_MESSAGE =
  "Built on this machine — the fill service is slow; its fill takes over if it still comes.";
/** The service's late fill took the place of the one built here. */
export const SERVICE_REPLACED_MESSAGE = "The fill service answered — its fill replaced this one.";
/** How long the service is waited for before a fill is built here, in milliseconds. */
export const LOCAL_AFTER_MS = 3000;
/** After a fill built here because the service answered 2xx with something that is not a fill. */
export const NOT_A_FILL_MESSAGE =
  "Built on this machine — the fill service's answer wasn't a fill.";
/** After a fill built here because the service could not be reached. */
export const BUILT_OFFLINE_MESSAGE =
  "Built on this machine — the fill service couldn't be reached.";

const env = import.meta.env ?? {};

/** The build's choice: ask the local describer before the service. */
export const DESCRIBE_LOCAL_FIRST = /^(1|true|yes)$/i.test(
  String(env.VITE_TAMBERLO_DESCRIBE_LOCAL_FIRST ?? ""),
);

export interface DescribeFlowOptions {
  /** The API server's base address; null or empty means no service: every fill is built here. */
  readonly serviceUrl: string | null;
  readonly preferLocal: boolean;
  readonly fetch: FetchLike;
  /** Milliseconds since 1970, for the new fill's "custom:" id. */
  readonly now: () => number;
  /** Whether a described fill with this id exists already (ids must stay unique). */
  readonly idTaken: (id: string) => boolean;
  /** Receives the new fill: added to this session's list and selected. */
  readonly addFill: (fill: DescribedFill) => void;
  /**
   * Swaps the fill built here (by id) for the service's late one, when the producer has not
   * moved on (it is still the selected fill and not saved); answers whether it did. Late
   * answers are dropped when left out.
   */
  readonly replaceFill?: (builtHereId: string, fill: DescribedFill) => boolean;
  /** How long the service is waited for before building here (`LOCAL_AFTER_MS`). */
  readonly localAfterMs?: number;
  /** The timers of the wait and of the status message's lifetime (the window's when left out). */
  readonly clock?: MessageClock;
}

/** Whether an HTTP status (null: no answer) is a success. */
function isSuccess(status: number | null): boolean {
  return status !== null && status >= 200 && status < 300;
}

/** The service did not answer within the wait. */
const WAITED = Symbol("waited");

/** The page's own fetch as the describe client reads it. */
export const pageFetch: FetchLike = (url, init) => fetch(url, init);

export const DEFAULT_DESCRIBE_OPTIONS = {
  serviceUrl: API_BASE_URL,
  preferLocal: DESCRIBE_LOCAL_FIRST,
  fetch: pageFetch,
  now: () => Date.now(),
};

export class DescribeFlow {
  /** The field's text, as typed (the form trims it when submitting). */
  readonly text = signal("");
  /** A request is out. */
  readonly pending = signal(false);
  /**
   * The status line's describe message; null for none. A built-here note is an outcome (gone
   * after a few seconds); a refusal or failure stays until the next describe.
   */
  readonly message = signal<string | null>(null);
  readonly progress: DescribeProgress;
  private readonly said: TimedMessage;

  /** Shown once the progress of a fill built here ends, unless another message came first. */
  private localNote: string | null = null;
  /** How often each text was built here: a text submitted again gets another take. */
  private readonly takes = new Map<string, number>();
  /** Counts submits: a late service answer belongs only to the newest one. */
  private submits = 0;

  constructor(private readonly options: DescribeFlowOptions) {
    this.said = new TimedMessage(this.message, options.clock);
    this.progress = new DescribeProgress(() => {
      const note = this.localNote;
      this.localNote = null;
      if (note && this.message.peek() === null) this.said.outcome(note);
    });
  }

  /** Whether the text can be submitted now. */
  canSubmit(text = this.text.peek()): boolean {
    return !this.pending.peek() && text.trim().length >= MIN_DESCRIBE_CHARS;
  }

  /** The status line's progress text, or null. */
  progressText(): string | null {
    const state = this.progress.state.value;
    return state ? PROGRESS_TEXTS[state] : null;
  }

  /** Sends the trimmed text; a text under 3 characters or a request already out does nothing. */
  async submit(): Promise<void> {
    const prompt = this.text.peek().trim();
    if (!this.canSubmit()) return;
    this.localNote = null;
    batch(() => {
      this.pending.value = true;
      this.said.clear();
    });
    this.progress.enter("spec");
    const submit = ++this.submits;
    const { serviceUrl, preferLocal } = this.options;
    const key = prompt.toLowerCase();
    const variation = this.takes.get(key) ?? 0;
    // The service's status, when it answered: a 2xx that is not a fill is said so.
    const service = { answered: null as number | null };
    const fetch: FetchLike = async (url, init) => {
      const answer = await this.options.fetch(url, init);
      service.answered = answer.status;
      return answer;
    };
    try {
      const asking = describeFill(prompt, { serviceUrl, preferLocal, fetch, variation });
      const serviceFirst = !preferLocal && !!serviceUrl?.trim();
      let outcome = serviceFirst ? await this.answerOrWait(asking) : await asking;
      const waited = outcome === WAITED;
      // Not answered in time: built here now; the service's fill may still take its place.
      if (outcome === WAITED)
        outcome = await describeFill(prompt, { preferLocal: true, variation });
      const notAFill =
        !waited && isSuccess(service.answered) && (!outcome.ok || outcome.builtLocally);
      if (notAFill && !outcome.ok && outcome.failure === "noSteps")
        outcome = await describeFill(prompt, { preferLocal: true, variation });
      if (!outcome.ok) {
        this.progress.clear();
        this.said.error(outcome.message);
        return;
      }
      if (outcome.builtLocally) {
        this.takes.set(key, variation + 1);
        const asked = preferLocal || !serviceUrl?.trim();
        this.localNote = waited
          ? BUILT_WHILE_WAITING_MESSAGE
          : notAFill
            ? NOT_A_FILL_MESSAGE
            : asked
              ? BUILT_LOCALLY_MESSAGE
              : BUILT_OFFLINE_MESSAGE;
      }
      this.progress.enter("render");
      const id = this.newId();
      this.options.addFill(makeDescribedFill(id, outcome.spec));
      if (waited) void asking.then((late) => this.lateAnswer(late, id, submit));
    } catch (error) {
      console.error("describing a fill failed:", error);
      this.progress.clear();
      this.said.error(UNREACHABLE_MESSAGE);
    } finally {
      this.pending.value = false;
    }
  }

  /** The service's outcome, or WAITED when it has not come within the short wait. */
  private answerOrWait(asking: Promise<DescribeOutcome>): Promise<DescribeOutcome | typeof WAITED> {
    const clock = this.options.clock ?? SYSTEM_CLOCK;
    let timer: unknown = null;
    const waited = new Promise<typeof WAITED>((resolve) => {
      timer = clock.setTimeout(() => resolve(WAITED), this.options.localAfterMs ?? LOCAL_AFTER_MS);
    });
    return Promise.race([asking, waited]).finally(() => clock.clearTimeout(timer));
  }

  /**
   * The service answered after a fill was built here: its fill takes that one's place unless a
   * newer describe went out or the producer moved on; anything but a service fill is dropped.
   */
  private lateAnswer(late: DescribeOutcome, builtHereId: string, submit: number): void {
    if (submit !== this.submits || !late.ok || late.builtLocally || !this.options.replaceFill)
      return;
    const fill = makeDescribedFill(this.newId(), late.spec);
    if (!this.options.replaceFill(builtHereId, fill)) return;
    this.localNote = null;
    this.said.outcome(SERVICE_REPLACED_MESSAGE);
  }

  /** The selected described fill's render finished: a "render" progress is done. */
  renderFinished(): void {
    if (this.progress.state.peek() === "render") this.progress.done();
  }

  /** The render failed: its message replaces the describe message; the progress ends. */
  renderFailed(): void {
    this.localNote = null;
    this.said.error(RENDER_FAILED_MESSAGE);
    if (this.progress.state.peek() === "render") this.progress.clear();
  }

  /** Nothing to render (no described fill selected, or no bar): a "render" progress ends. */
  renderAbandoned(): void {
    if (this.progress.state.peek() === "render") this.progress.clear();
  }

  dispose(): void {
    this.said.dispose();
    this.progress.dispose();
  }

  /** "custom:" and the time in milliseconds, moved on by a millisecond while taken. */
  private newId(): string {
    let time = Math.floor(this.options.now());
    while (this.options.idTaken(`custom:${time}`)) time++;
    return `custom:${time}`;
  }
}
