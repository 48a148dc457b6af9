/**
 * The one audio element that plays Korvex previews: pointing it at another address switches the
 * preview; it loops until paused.
 */

export interface PreviewPlayer {
  /** Plays `url` from its start, looping; rejects when it cannot play. */
  play(url: string): Promise<void>;
  pause(): void;
}

/** A player around one lazily made audio element. */
export function audioElementPlayer(): PreviewPlayer {
  let element: HTMLAudioElement | null = null;
  return {
    play(url) {
      element ??= new Audio();
      element.loop = true;
      element.src = url;
      return element.play();
    },
    pause() {
      element?.pause();
    },
  };
}
