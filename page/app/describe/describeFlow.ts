/// <reference types="vite/client" />
/**
 * Describe-a-fill: the form's text, the request, its outcome and the progress that follows it.
 * A submitted text goes to the maker's fill service (POST "/plugin/fill-generate" on the API
 * server, directly from the page); a service that answers is believed, whether it sends a fill or
 * refuses. When the service cannot be reached (no connection, no answer in time, an answer that
 * is not JSON) the fill is built on this machine instead, and the status line says so once the
 * fill is on the phrase. A build-time setting, VITE_TAMBERLO_DESCRIBE_LOCAL_FIRST=1, makes the
 * local describer the first choice.
 */
import { batch, signal } from "@preact/signals";
import { describeFill, type FetchLike } from "../../engine/describe/describeFill.ts";
import { makeDescribedFill } from "../../engine/library/describedFill.ts";
import type { DescribedFill } from "../../engine/render/fillTypes.ts";
import { TimedMessage, type MessageClock } from "../hintbar/messageLifetime.ts";
import { API_BASE_URL } from "../shell/makerAddresses.ts";
import { DescribeProgress, PROGRESS_TEXTS } from "./describeProgress.ts";

/** Fewer trimmed characters than this cannot be submitted. */
export const MIN_DESCRIBE_CHARS = 3;
export const MAX_DESCRIBE_CHARS = 300;

export const UNREACHABLE_MESSAGE = "Couldn't reach the fill service — check your connection.";
export const RENDER_FAILED_MESSAGE = "Couldn't render that fill on this loop.";
/** After a fill built here because it was asked to be (no service, or local first). */
export const BUILT_LOCALLY_MESSAGE = "Built on this machine — it's on the phrase.";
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
  /** The timers the status message's lifetime runs on (the window's when left out). */
  readonly clock?: MessageClock;
}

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
    const { serviceUrl, preferLocal } = this.options;
    const key = prompt.toLowerCase();
    try {
      const outcome = await describeFill(prompt, {
        serviceUrl,
        preferLocal,
        fetch: this.options.fetch,
        variation: this.takes.get(key) ?? 0,
      });
      if (!outcome.ok) {
        this.progress.clear();
        this.said.error(outcome.message);
        return;
      }
      if (outcome.builtLocally) {
        this.takes.set(key, (this.takes.get(key) ?? 0) + 1);
        const asked = preferLocal || !serviceUrl?.trim();
        this.localNote = asked ? BUILT_LOCALLY_MESSAGE : BUILT_OFFLINE_MESSAGE;
      }
      this.progress.enter("render");
      this.options.addFill(makeDescribedFill(this.newId(), outcome.spec));
    } catch (error) {
      console.error("describing a fill failed:", error);
      this.progress.clear();
      this.said.error(UNREACHABLE_MESSAGE);
    } finally {
      this.pending.value = false;
    }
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
