/**
 * The round play key (68 px): idle, armed (lit, with a pulsing ring: waiting for the host's next
 * bar) or running. Disabled while there is no phrase to play, unless an audition is going on.
 */
import { useActions, useController } from "../screen/pageContext.ts";
import { keyName } from "../actions/actions.ts";
import "./PlayKey.css";

export type PlayState = "idle" | "armed" | "running";

/** The play action's key, as its titles name it. */
const PLAY_KEY = keyName("togglePlay");

export function playKeyTexts(
  state: PlayState,
  hostPlaying: boolean,
): { name: string; title: string } {
  if (state === "running") return { name: "Stop", title: `Stop (${PLAY_KEY})` };
  if (state === "armed")
    return {
      name: "Cancel — waiting for the bar",
      title: "Armed — drops in on the DAW's next bar. Press again to cancel.",
    };
  return {
    name: "Play the phrase",
    title: hostPlaying
      ? `Play (${PLAY_KEY}) — starts in sync on the DAW's next bar`
      : `Play the phrase (${PLAY_KEY})`,
  };
}

export function PlayKey() {
  const controller = useController();
  const actions = useActions();
  const { transport, store } = controller;
  const state: PlayState = transport.running.value
    ? "running"
    : transport.armed.value
      ? "armed"
      : "idle";
  const { name, title } = playKeyTexts(state, store.hostPlaying.value);
  return (
    <button
      type="button"
      class="fp-play"
      data-state={state}
      aria-label={name}
      title={title}
      disabled={!actions.enabled("togglePlay")}
      onClick={() => actions.perform("togglePlay")}
    >
      <PlayIcon state={state} />
    </button>
  );
}

function PlayIcon({ state }: { state: PlayState }) {
  if (state === "running")
    return (
      <svg width="20" height="20" viewBox="0 0 20 20" aria-hidden="true">
        <rect x="3" y="3" width="14" height="14" rx="2" fill="currentColor" />
      </svg>
    );
  if (state === "armed")
    return (
      <svg width="24" height="24" viewBox="0 0 24 24" aria-hidden="true">
        <circle cx="12" cy="12" r="9" fill="none" stroke="currentColor" stroke-width="2" />
        <path
          d="M12 7v5l3.5 2.5"
          fill="none"
          stroke="currentColor"
          stroke-width="2"
          stroke-linecap="round"
        />
      </svg>
    );
  return (
    <svg width="24" height="24" viewBox="0 0 24 24" aria-hidden="true">
      <path
        d="M8 4.5v15l12-7.5z"
        fill="currentColor"
        stroke="currentColor"
        stroke-width="1.5"
        stroke-linejoin="round"
      />
    </svg>
  );
}
