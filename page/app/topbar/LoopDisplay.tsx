/**
 * The loop display: a dark well showing the loop's name and tempo and, below, where it came from
 * and how many bars it holds. It is also the loop chooser: an invisible select over the whole
 * well lists the starters, the library browser and "Open an audio file…", and returns to its
 * empty entry after each choice so that the same entry can be chosen again.
 */
import type { Chrome } from "../shell/chrome.ts";
import { useController } from "../screen/pageContext.ts";
import "./LoopDisplay.css";

const OPEN_FILE_VALUE = "open-file";

interface LoopDisplayProps {
  chrome: Chrome;
  latestSourceName: string | undefined;
}

export function LoopDisplay({ chrome, latestSourceName }: LoopDisplayProps) {
  const controller = useController();
  const { store } = controller;
  const loop = store.loop.value;
  const bars = store.bars.value;
  const override = chrome.loopOverride;
  const title = override?.title ?? loop?.name ?? "Loading a loop…";
  const origin = loop && loop.name === latestSourceName ? chrome.sourceLabel : "Your file";
  const sub = override
    ? override.sub
    : loop
      ? `${origin} · ${bars} ${bars === 1 ? "bar" : "bars"}`
      : "";
  const menu = chrome.loopMenu;

  const choose = (event: Event) => {
    const select = event.currentTarget as HTMLSelectElement;
    const value = select.value;
    select.value = "";
    if (value === OPEN_FILE_VALUE) {
      controller.openFileDialog();
      return;
    }
    const option = menu.options.find((entry) => entry.value === value);
    if (option?.choice.kind === "openFile") controller.openFileDialog();
    else if (option) menu.onPick(option.choice);
  };

  return (
    <div class="fp-well loop-display">
      <div class="loop-display__line">
        <span class="loop-display__title">{title}</span>
        {loop && !override ? (
          <span class="fp-lcd loop-display__bpm">{store.loopBpm.value.toFixed(1)} BPM</span>
        ) : null}
      </div>
      <div class="fp-lcd-sub loop-display__sub">{sub}</div>
      <select class="loop-display__menu" title="Choose a loop" value="" onChange={choose}>
        <option value="" disabled>
          Choose a loop…
        </option>
        {menu.options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
        <option value={OPEN_FILE_VALUE}>Open an audio file…</option>
      </select>
    </div>
  );
}
