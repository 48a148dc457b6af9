/**
 * Status-line messages over time, with an injected clock: each message of the table appears,
 * gives way to a higher one, comes back while it is still current, and ends (an outcome after
 * its lifetime, a state when the state ends, an error at the next action of its area).
 */
import { signal } from "@preact/signals";
import { describe, expect, test } from "vitest";
import { OUTCOME_LIFETIME_MS, TimedMessage, type MessageClock } from "./messageLifetime.ts";
import { statusLine, type StatusInputs } from "./statusLine.ts";

/** A clock that runs its timers only when told to move on. */
function manualClock() {
  let now = 0;
  let next = 0;
  const timers = new Map<number, { at: number; run: () => void }>();
  const clock: MessageClock = {
    setTimeout: (run, ms) => {
      timers.set(++next, { at: now + ms, run });
      return next;
    },
    clearTimeout: (handle) => void timers.delete(handle as number),
  };
  const advance = (ms: number) => {
    now += ms;
    for (const [id, timer] of [...timers].sort((a, b) => a[1].at - b[1].at)) {
      if (timer.at > now) continue;
      timers.delete(id);
      timer.run();
    }
  };
  return { clock, advance };
}

const fill = { color: "#e0a43b", label: "Paradiddle", blurb: "Singles and doubles." };

/** The page's message sources as live values, read into the status line's inputs. */
function page() {
  const { clock, advance } = manualClock();
  const load = signal<string | null>(null);
  const save = signal<string | null>(null);
  const described = signal<string | null>(null);
  const describe = new TimedMessage(described, clock);
  const saving = new TimedMessage(save, clock);
  const state = {
    recording: signal(false),
    loading: signal(false),
    stretching: signal(false),
    building: signal(false),
  };
  const inputs = (): StatusInputs => ({
    error: load.value,
    saveError: save.value,
    silentHint: null,
    describeMessage: described.value,
    describeProgress: null,
    levelText: state.recording.value ? { text: "Rec — the fader is written", warning: true } : null,
    overlayShown: false,
    shellHint: null,
    loading: state.loading.value,
    stretching: state.stretching.value,
    building: state.building.value,
    fillCount: 90,
    fill,
    running: false,
  });
  const shown = () => {
    const line = statusLine(inputs());
    return line.kind === "message" ? line.text : "fill line";
  };
  return { advance, load, describe, saving, state, shown };
}

type Page = ReturnType<typeof page>;

interface Row {
  readonly name: string;
  readonly text: string;
  readonly start: (p: Page) => void;
  /** Ends the message the way its kind ends. */
  readonly end: (p: Page) => void;
  /** A message above it, and how that one ends. */
  readonly above: { readonly start: (p: Page) => void; readonly end: (p: Page) => void };
}

const loadError = {
  start: (p: Page) => void (p.load.value = "Couldn't decode that file."),
  end: (p: Page) => void (p.load.value = null),
};

const ROWS: readonly Row[] = [
  {
    name: "a failed save (error, until the next save)",
    text: "Couldn't save x.wav.",
    start: (p) => p.saving.error("Couldn't save x.wav."),
    end: (p) => p.saving.clear(),
    above: loadError,
  },
  {
    name: "built on this machine (outcome, a few seconds)",
    text: "Built on this machine — it's on the phrase.",
    start: (p) => p.describe.outcome("Built on this machine — it's on the phrase."),
    end: (p) => p.advance(OUTCOME_LIFETIME_MS),
    above: loadError,
  },
  {
    name: "recording the fader (state)",
    text: "Rec — the fader is written",
    start: (p) => void (p.state.recording.value = true),
    end: (p) => void (p.state.recording.value = false),
    above: {
      start: (p) => p.describe.error("Couldn't render that fill on this loop."),
      end: (p) => p.describe.clear(),
    },
  },
  {
    name: "stretching (state)",
    text: "Stretching to the new tempo…",
    start: (p) => void (p.state.stretching.value = true),
    end: (p) => void (p.state.stretching.value = false),
    above: {
      start: (p) => p.describe.outcome("Built on this machine — it's on the phrase."),
      end: (p) => p.advance(OUTCOME_LIFETIME_MS),
    },
  },
  {
    name: "building the fills (state)",
    text: "Building 90 fills from this loop…",
    start: (p) => void (p.state.building.value = true),
    end: (p) => void (p.state.building.value = false),
    above: {
      start: (p) => void (p.state.loading.value = true),
      end: (p) => void (p.state.loading.value = false),
    },
  },
];

describe.each(ROWS)("$name", (row) => {
  test("appears, gives way to a higher message, comes back while current, and ends", () => {
    const p = page();
    expect(p.shown()).toBe("fill line");
    row.start(p);
    expect(p.shown()).toBe(row.text);
    row.above.start(p);
    expect(p.shown()).not.toBe(row.text);
    row.above.end(p);
    expect(p.shown()).toBe(row.text);
    row.end(p);
    expect(p.shown()).toBe("fill line");
  });
});

describe("an outcome's lifetime", () => {
  test("ends on time, and a newer message in its slot is not cut short by the old timer", () => {
    const p = page();
    p.describe.outcome("first");
    p.advance(OUTCOME_LIFETIME_MS - 1);
    expect(p.shown()).toBe("first");
    p.describe.error("Couldn't render that fill on this loop.");
    p.advance(10 * OUTCOME_LIFETIME_MS);
    expect(p.shown()).toBe("Couldn't render that fill on this loop.");
  });

  test("a failed save leaves the load-error slot alone: the next load does not clear it", () => {
    const p = page();
    p.saving.error("Couldn't save x.wav.");
    loadError.start(p);
    loadError.end(p);
    expect(p.shown()).toBe("Couldn't save x.wav.");
  });
});
