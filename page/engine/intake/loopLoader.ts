/**
 * Loading the loop the main screen works on: a file the user dropped or opened, a `LoopSource`
 * handed over by the page shell, or the current user file decoded again at a new working rate.
 *
 * Every load takes the next number of one counter. When its decode finishes it applies only if
 * no later load has started since ("stale" otherwise), and only the latest load ends the loading
 * state. A `LoopSource` is loaded once per id: the same id handed over again is skipped.
 */
import type { AudioData } from "../core/audioData.ts";
import type { AudioPlatform } from "../platform/audioPlatform.ts";
import { decodeLoop, LoopTooLongError } from "./decodeLoop.ts";
import type { LoopSource } from "./loopSource.ts";
import { sniffSourceRate, workingRate, type RateSetting } from "./sourceRate.ts";

export const FILE_DECODE_FAILED = "Couldn't decode that file.";
export const SOURCE_DECODE_FAILED = "Couldn't decode that capture.";
export const REDECODE_FAILED = "Couldn't re-decode the loop at that rate.";

/** Where a loop came from: a user file (by name) or a shell source (its id and carried tempo). */
export type LoopOrigin =
  | { readonly kind: "file"; readonly name: string }
  | { readonly kind: "source"; readonly id: number; readonly bpm: number | null };

/** A user file's undecoded bytes and the rate its header states, kept for decoding again. */
export interface KeptBytes {
  readonly bytes: Uint8Array;
  readonly sourceRateHz: number | null;
}

export interface LoadedLoop {
  readonly audio: AudioData;
  /** Display name: the file's name or the source's. */
  readonly name: string;
  readonly origin: LoopOrigin;
  /** User files only; null for shell sources. */
  readonly kept: KeptBytes | null;
}

export type LoadOutcome =
  | { readonly kind: "loaded"; readonly loop: LoadedLoop }
  /** This load was the latest and failed: show `message`; the previous loop stays. */
  | { readonly kind: "failed"; readonly message: string }
  /** A later load started while this one decoded: nothing of it applies. */
  | { readonly kind: "stale" }
  /** Nothing to do: the source id was the last one handled, or no re-decode is needed. */
  | { readonly kind: "skipped" };

/** What the loader reads of a user file (a `File` satisfies it). */
export interface LoopFile {
  readonly name: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

function isDecoded(data: ArrayBuffer | AudioData): data is AudioData {
  return typeof (data as AudioData).getChannelData === "function";
}

/**
 * One loader per main screen. `onLoading` hears true whenever a load starts (even while another
 * is still loading, so the caller can clear the previous load's message) and false when the
 * latest load finishes.
 */
export class LoopLoader {
  private counter = 0;
  private lastSourceId: number | null = null;
  private busy = false;

  constructor(
    private readonly platform: AudioPlatform,
    private readonly onLoading: (loading: boolean) => void = () => undefined,
  ) {}

  get loading(): boolean {
    return this.busy;
  }

  /**
   * Reads, sniffs and decodes a user file at the working rate of `setting` and its source rate.
   * The file may still be on its way (a dropped file read through the native side): the load
   * counts from this call, not from the file's arrival.
   */
  async loadFile(
    pending: LoopFile | Promise<LoopFile>,
    setting: RateSetting,
  ): Promise<LoadOutcome> {
    const ticket = this.begin();
    // A user file replaces the shell's loop: choosing that source again must load it again.
    this.lastSourceId = null;
    try {
      const file = await pending;
      const bytes = new Uint8Array(await file.arrayBuffer());
      const sourceRateHz = sniffSourceRate(bytes);
      const audio = await decodeLoop(this.platform, bytes, workingRate(setting, sourceRateHz));
      return this.finish(ticket, {
        audio,
        name: file.name,
        origin: { kind: "file", name: file.name },
        kept: { bytes, sourceRateHz },
      });
    } catch (error) {
      return this.fail(ticket, FILE_DECODE_FAILED, error);
    }
  }

  /**
   * Loads a shell source once per id: decoded audio is used as it comes, undecoded bytes are
   * decoded at the working rate of `setting` with no known source rate. No bytes are kept.
   */
  async loadSource(source: LoopSource, setting: RateSetting): Promise<LoadOutcome> {
    if (source.id === this.lastSourceId) return { kind: "skipped" };
    this.lastSourceId = source.id;
    const ticket = this.begin();
    try {
      const audio = isDecoded(source.data)
        ? source.data
        : await decodeLoop(this.platform, source.data, workingRate(setting, null));
      const bpm = source.bpm != null && source.bpm > 0 ? source.bpm : null;
      return this.finish(ticket, {
        audio,
        name: source.name,
        origin: { kind: "source", id: source.id, bpm },
        kept: null,
      });
    } catch (error) {
      // The same source handed over again may be tried again.
      if (this.lastSourceId === source.id) this.lastSourceId = null;
      return this.fail(ticket, SOURCE_DECODE_FAILED, error);
    }
  }

  /**
   * Decodes a user file's kept bytes again when the working rate of `setting` differs from the
   * rate the loop is held at; "skipped" when the loop kept no bytes or the rate is unchanged.
   */
  async redecode(loop: LoadedLoop, setting: RateSetting): Promise<LoadOutcome> {
    if (!loop.kept) return { kind: "skipped" };
    const rateHz = workingRate(setting, loop.kept.sourceRateHz);
    if (rateHz === loop.audio.sampleRate) return { kind: "skipped" };
    const ticket = this.begin();
    try {
      const audio = await decodeLoop(this.platform, loop.kept.bytes, rateHz);
      return this.finish(ticket, { ...loop, audio });
    } catch (error) {
      return this.fail(ticket, REDECODE_FAILED, error);
    }
  }

  private begin(): number {
    this.busy = true;
    this.onLoading(true);
    return ++this.counter;
  }

  private finish(ticket: number, loop: LoadedLoop): LoadOutcome {
    if (ticket !== this.counter) return { kind: "stale" };
    this.idle();
    return { kind: "loaded", loop };
  }

  /** A refusal for length says so in its own words; any other failure gives `message`. */
  private fail(ticket: number, message: string, error: unknown): LoadOutcome {
    if (ticket !== this.counter) return { kind: "stale" };
    console.error(message, error);
    this.idle();
    return { kind: "failed", message: error instanceof LoopTooLongError ? error.message : message };
  }

  private idle(): void {
    this.busy = false;
    this.onLoading(false);
  }
}
