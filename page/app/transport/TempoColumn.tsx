/**
 * The Tempo column: the play-at tempo in large readout figures (click to type one), the loop's
 * own tempo under it with "fix" (correct it: same audio, new grid) or "reset" (back to the
 * loop's tempo), the "½×", "2×" and "Host" keys, and the bar picker.
 */
import { useActions, useController } from "../screen/pageContext.ts";
import { BarPicker } from "./BarPicker.tsx";
import { TempoField } from "./TempoField.tsx";
import "./TempoColumn.css";

export function TempoColumn() {
  const controller = useController();
  const actions = useActions();
  const { store } = controller;
  const hostBpm = store.hostBpm.value;
  const following = store.followHost.value;
  const hostTitle = !(hostBpm > 0)
    ? "Play the DAW to send its tempo"
    : following
      ? "Following the DAW's tempo — every loop auditions at song tempo. Click to stop."
      : "Follow the DAW's tempo — audition every loop at song tempo.";
  return (
    <div class="tempo-column">
      <span class="fp-label">Tempo</span>
      <div class="fp-well tempo-column__well">
        <PlayAtReadout />
        <span class="fp-lcd-sub">BPM</span>
        <SourceLine />
      </div>
      <div class="tempo-column__keys">
        <button
          type="button"
          class="fp-key"
          title="Play at half tempo"
          onClick={() => actions.perform("halfTempo")}
        >
          {actions.label("halfTempo")}
        </button>
        <button
          type="button"
          class="fp-key"
          title="Play at double tempo"
          onClick={() => actions.perform("doubleTempo")}
        >
          {actions.label("doubleTempo")}
        </button>
        <button
          type="button"
          class="fp-key tempo-column__host"
          data-on={following && hostBpm > 0}
          disabled={!(hostBpm > 0)}
          title={hostTitle}
          onClick={() => controller.toggleFollowHost()}
        >
          Host
        </button>
      </div>
      <BarPicker />
    </div>
  );
}

function PlayAtReadout() {
  const controller = useController();
  const { store } = controller;
  const tempo = store.tempo.value;
  const close = () => {
    store.tempoEditor.value = null;
  };
  if (store.tempoEditor.value === "playAt")
    return (
      <TempoField
        class="tempo-column__field tempo-column__field--big"
        initial={tempo}
        label="Play-at tempo in BPM"
        onApply={(text) => controller.setPlayAtText(text)}
        onClose={close}
      />
    );
  return (
    <button
      type="button"
      class="fp-lcd tempo-column__readout"
      data-tour="bpm"
      title="Play-at tempo — click to type one; the whole phrase time-stretches to it"
      aria-label="Set play-at tempo"
      onClick={() => {
        store.tempoEditor.value = "playAt";
      }}
    >
      {tempo.toFixed(1)}
    </button>
  );
}

function SourceLine() {
  const controller = useController();
  const { store } = controller;
  const loopBpm = store.loopBpm.value;
  const src = `Src ${loopBpm.toFixed(1)}`;
  if (store.stretching.value) return <span class="tempo-column__src">Stretching…</span>;
  if (store.tempoEditor.value === "loop")
    return (
      <span class="tempo-column__src">
        Src{" "}
        <TempoField
          class="tempo-column__field"
          initial={loopBpm}
          label="The loop's actual tempo in BPM"
          onApply={(text) => controller.fixLoopTempo(text)}
          onClose={() => {
            store.tempoEditor.value = null;
          }}
        />
      </span>
    );
  if (store.playAtBpm.value !== null && !store.followHost.value)
    return (
      <span class="tempo-column__src">
        {src} ·{" "}
        <button
          type="button"
          class="tempo-column__link"
          title="Back to the loop's own tempo"
          onClick={() => controller.resetPlayAt()}
        >
          reset
        </button>
      </span>
    );
  return (
    <span class="tempo-column__src">
      {src}
      {store.loopBpmEstimated.value ? " est" : ""} ·{" "}
      <button
        type="button"
        class="tempo-column__link"
        title="The loop's own tempo. If detection got it wrong, correct it here — same audio, no stretch, fills rebuilt on the right grid."
        onClick={() => {
          store.tempoEditor.value = "loop";
        }}
      >
        fix
      </button>
    </span>
  );
}
