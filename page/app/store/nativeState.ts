/**
 * The page's picture of the native side: every `zkFromNative` state push merged field by field,
 * and the two audition news that the pushes imply (an armed audition dropped in, a one-shot
 * ended). Pure apart from the signals, so the merge and detection run in node.
 *
 * The whole state lives in one signal; views read the per-field computed signals below, which
 * only notify when that field's value changes, so a push every 100 ms re-renders nothing that
 * does not depend on what changed.
 */
import { computed, signal } from "@preact/signals";

export interface NativeState {
  /** A take is running. */
  readonly capturing: boolean;
  /** Length of the current take, seconds. */
  readonly seconds: number;
  /** The host's tempo in BPM, 0 while it reports none. */
  readonly hostBpm: number;
  /** Finished takes since the editor opened; a new value means a take to fetch. */
  readonly captureId: number;
  /** The host's transport runs; false until reported. */
  readonly hostPlaying?: boolean;
  readonly previewPlaying?: boolean;
  readonly previewArmed?: boolean;
  /** Count of one-shot endings. */
  readonly previewEnded?: number;
  /** Count of armed starts of the audition. */
  readonly previewStarted?: number;
  /** A preview plays but the host has stopped calling the plugin. */
  readonly previewSilent?: boolean;
  /** The program's version, once reported. */
  readonly version?: string;
  /** Peaks of the take so far, linear 0..1, newest last; only sent while capturing. */
  readonly peaks?: readonly number[];
}

export const initialNativeState: NativeState = {
  capturing: false,
  seconds: 0,
  hostBpm: 0,
  captureId: 0,
};

type FieldKind = "boolean" | "number" | "string" | "numbers";

/** The fields the page reads and the kind each must have; anything else in a push is ignored. */
const fieldKinds: Readonly<Record<keyof NativeState, FieldKind>> = {
  capturing: "boolean",
  seconds: "number",
  hostBpm: "number",
  captureId: "number",
  hostPlaying: "boolean",
  previewPlaying: "boolean",
  previewArmed: "boolean",
  previewEnded: "number",
  previewStarted: "number",
  previewSilent: "boolean",
  version: "string",
  peaks: "numbers",
};

function hasKind(value: unknown, kind: FieldKind): boolean {
  if (kind === "numbers")
    return Array.isArray(value) && value.every((v) => typeof v === "number" && Number.isFinite(v));
  if (kind === "number") return typeof value === "number" && Number.isFinite(value);
  return typeof value === kind;
}

/**
 * The state with every known field of `event` that has the right kind taken over; fields the
 * event leaves out (or sends with a wrong kind) keep their value. A non-object event changes
 * nothing and answers the same state.
 */
export function mergeNativeState(state: NativeState, event: unknown): NativeState {
  if (typeof event !== "object" || event === null || Array.isArray(event)) return state;
  const record = event as Record<string, unknown>;
  let next: Record<string, unknown> | null = null;
  for (const [field, kind] of Object.entries(fieldKinds)) {
    if (!(field in record)) continue;
    const value = record[field];
    if (
      !hasKind(value, kind) ||
      Object.is((state as unknown as Record<string, unknown>)[field], value)
    )
      continue;
    next ??= { ...state };
    next[field] = kind === "numbers" ? [...(value as number[])] : value;
  }
  return next ? (next as unknown as NativeState) : state;
}

/** Page-internal window events raised from state pushes. */
export type PreviewNews = "tamberlo-preview-started" | "tamberlo-preview-ended";

/** What the detection remembers between pushes. */
export interface PreviewTracker {
  /** The last `previewEnded` seen, or null before the first. */
  readonly lastEnded: number | null;
  /** The last boolean `previewArmed` seen; false at start. */
  readonly lastArmed: boolean;
  /** The last `previewStarted` seen, or null before the first. */
  readonly lastStarted: number | null;
}

export const initialPreviewTracker: PreviewTracker = {
  lastEnded: null,
  lastArmed: false,
  lastStarted: null,
};

/**
 * Applies the detection rules to one push. An increase of `previewEnded` over the last value
 * seen means a one-shot ended (the first value only primes the comparison). The armed audition
 * dropped in on the host's bar when `previewStarted` rose over the last value seen (an arm that
 * began and started between two pushes shows only there), or when a push has `previewArmed`
 * exactly false and `previewPlaying` true after an armed push; either raises the news once.
 */
export function detectPreviewNews(
  tracker: PreviewTracker,
  event: unknown,
): { tracker: PreviewTracker; news: PreviewNews[] } {
  if (typeof event !== "object" || event === null) return { tracker, news: [] };
  const { previewEnded, previewArmed, previewPlaying, previewStarted } = event as Record<
    string,
    unknown
  >;
  const news: PreviewNews[] = [];
  let { lastEnded, lastArmed, lastStarted } = tracker;
  if (typeof previewEnded === "number" && Number.isFinite(previewEnded)) {
    if (lastEnded !== null && previewEnded > lastEnded) news.push("tamberlo-preview-ended");
    lastEnded = previewEnded;
  }
  let started = lastArmed && previewArmed === false && previewPlaying === true;
  if (typeof previewStarted === "number" && Number.isFinite(previewStarted)) {
    if (lastStarted !== null && previewStarted > lastStarted) started = true;
    lastStarted = previewStarted;
  }
  if (started) news.push("tamberlo-preview-started");
  if (typeof previewArmed === "boolean") lastArmed = previewArmed;
  return { tracker: { lastEnded, lastArmed, lastStarted }, news };
}

/**
 * The page's copy of the native state: the merged record in one signal, the per-field computed
 * signals views read, and `receive`, which the bridge client calls for every push. One per page
 * store (see `createPageStore`).
 */
export function createNativeStore() {
  /** The merged state; replaced (never mutated) on every push that changes something. */
  const state = signal<NativeState>(initialNativeState);
  const noPeaks: readonly number[] = [];
  let tracker = initialPreviewTracker;
  return {
    state,
    hostBpm: computed(() => state.value.hostBpm),
    hostPlaying: computed(() => state.value.hostPlaying ?? false),
    capturing: computed(() => state.value.capturing),
    captureSeconds: computed(() => state.value.seconds),
    captureId: computed(() => state.value.captureId),
    capturePeaks: computed(() => state.value.peaks ?? noPeaks),
    previewSilent: computed(() => state.value.previewSilent ?? false),
    version: computed(() => state.value.version ?? null),
    /**
     * Folds one `zkFromNative` record into the state and answers the window events it implies,
     * in the order they are to be raised.
     */
    receive(event: unknown): PreviewNews[] {
      state.value = mergeNativeState(state.peek(), event);
      const detected = detectPreviewNews(tracker, event);
      tracker = detected.tracker;
      return detected.news;
    },
  };
}

export type NativeStore = ReturnType<typeof createNativeStore>;
