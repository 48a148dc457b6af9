/**
 * The library browser's state and actions, one instance per opening of the overlay: the offered
 * packs (fetched on `open`), an error message, the open pack with its audio loops, whether a
 * pack is loading, and which loop is being previewed through the one preview player.
 */
import { batch, signal } from "@preact/signals";
import { previewAudioUrl, releaseDetailsPath, RELEASES_PATH } from "./korvexAddresses.ts";
import { readAudioAssets, type KorvexAsset } from "./packDetails.ts";
import type { PreviewPlayer } from "./previewPlayer.ts";
import { browseReleases, type Release } from "./releaseList.ts";

export const LIST_FAILED = "Couldn't reach the Korvex — check your connection.";
export const PACK_FAILED = "Couldn't load that pack.";
export const OPENING = "Opening the Korvex…";
export const NO_AUDIO_LOOPS = "No audio loops in this pack.";

export interface OpenPack {
  readonly release: Release;
  readonly assets: readonly KorvexAsset[];
}

export interface KorvexBrowserDeps {
  /** The parsed JSON answer; rejects on a network failure, an error status or unreadable JSON. */
  readonly fetchJson: (path: string) => Promise<unknown>;
  readonly player: PreviewPlayer;
  /** Hands a loop to the shell, which loads it as the current loop. */
  readonly takeLoop: (asset: KorvexAsset) => void;
}

export class KorvexBrowser {
  /** The offered packs in order; null until loaded. */
  readonly releases = signal<readonly Release[] | null>(null);
  /** The last failure's text: the list's, or the pack's named by `failedPack`. */
  readonly error = signal<string | null>(null);
  readonly pack = signal<OpenPack | null>(null);
  /**
   * The pack whose opening failed: shown in place of the pack with Retry and Back, the grid
   * kept behind it. Null when no pack open failed.
   */
  readonly failedPack = signal<Release | null>(null);
  readonly packLoading = signal(false);
  /** The id of the loop being previewed, or null. */
  readonly previewingId = signal<string | number | null>(null);

  constructor(private readonly deps: KorvexBrowserDeps) {}

  /** Loads the release list (each time the overlay opens). */
  async open(): Promise<void> {
    try {
      const releases = browseReleases(await this.deps.fetchJson(RELEASES_PATH));
      this.releases.value = releases;
    } catch (error) {
      console.warn("korvex browse failed:", error);
      this.error.value = LIST_FAILED;
    }
  }

  /** A click on a cover: fetch the pack's details and show its audio loops. */
  async openPack(release: Release): Promise<void> {
    if (this.packLoading.peek()) return;
    batch(() => {
      this.packLoading.value = true;
      this.clearPackFailure();
    });
    try {
      const assets = readAudioAssets(await this.deps.fetchJson(releaseDetailsPath(release.id)));
      this.pack.value = { release, assets };
    } catch (error) {
      console.warn("korvex pack failed:", error);
      batch(() => {
        this.failedPack.value = release;
        this.error.value = PACK_FAILED;
      });
    } finally {
      this.packLoading.value = false;
    }
  }

  /** Retry on a failed pack: opens it again. */
  async retryPack(): Promise<void> {
    const release = this.failedPack.peek();
    if (release) await this.openPack(release);
  }

  /** Back to the grid of packs (from an open pack or a failed one). */
  closePack(): void {
    this.stopPreview();
    batch(() => {
      this.pack.value = null;
      this.clearPackFailure();
    });
  }

  private clearPackFailure(): void {
    if (!this.failedPack.peek()) return;
    this.failedPack.value = null;
    this.error.value = null;
  }

  /** The play key of a strip: pauses the loop being previewed, else previews this one. */
  togglePreview(asset: KorvexAsset): void {
    if (this.previewingId.peek() === asset.id) {
      this.stopPreview();
      return;
    }
    this.previewingId.value = asset.id;
    this.deps.player.play(previewAudioUrl(asset.id)).catch((error: unknown) => {
      // Switching to another loop interrupts this one's start; only a real failure clears it.
      if (this.previewingId.peek() !== asset.id) return;
      console.warn("korvex preview failed:", error);
      this.previewingId.value = null;
    });
  }

  /** "Fill" on a strip: the preview stops and the shell loads the loop. */
  fill(asset: KorvexAsset): void {
    this.stopPreview();
    this.deps.takeLoop(asset);
  }

  /** The overlay is closing. */
  close(): void {
    this.stopPreview();
  }

  private stopPreview(): void {
    batch(() => {
      this.deps.player.pause();
      this.previewingId.value = null;
    });
  }
}

/** Fetches JSON; an error status or a body that is not JSON rejects. */
export async function fetchJson(path: string): Promise<unknown> {
  const response = await fetch(path);
  if (!response.ok) throw new Error(`${path}: status ${response.status}`);
  return response.json();
}
