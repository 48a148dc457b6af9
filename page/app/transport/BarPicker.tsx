/**
 * The bar picker: which bar of the loop the fills are built on. Previous and next keys around
 * the readout "index / count"; with more than one bar an invisible select over the readout
 * picks a bar directly.
 */
import { useActions, useController } from "../screen/pageContext.ts";
import { StepIcon } from "../topbar/TopBar.tsx";
import "./BarPicker.css";

export function BarPicker() {
  const controller = useController();
  const actions = useActions();
  const { store } = controller;
  const bars = Math.max(1, store.bars.value);
  const bar = store.chosenBar.value;
  const title =
    bars > 1
      ? `This loop is ${bars} bars and Tamberlo works on one. Pick which — bar one isn't always the interesting one.`
      : "This loop is one bar";
  return (
    <div class="bar-picker" data-tour="bar-picker" title={title}>
      <span class="fp-label bar-picker__caption">Bar</span>
      <button
        type="button"
        class="fp-key bar-picker__step"
        aria-label={actions.label("previousBar")}
        disabled={!actions.enabled("previousBar")}
        onClick={() => actions.perform("previousBar")}
      >
        <StepIcon direction="left" />
      </button>
      <div class="fp-well bar-picker__readout">
        <span class="fp-lcd">
          {bar + 1} / {bars}
        </span>
        {bars > 1 ? (
          <select
            class="bar-picker__menu"
            aria-label="Which bar"
            value={String(bar)}
            onChange={(event) => controller.setBar(Number(event.currentTarget.value))}
          >
            {Array.from({ length: bars }, (_, index) => (
              <option key={index} value={String(index)}>
                Bar {index + 1}
              </option>
            ))}
          </select>
        ) : null}
      </div>
      <button
        type="button"
        class="fp-key bar-picker__step"
        aria-label={actions.label("nextBar")}
        disabled={!actions.enabled("nextBar")}
        onClick={() => actions.perform("nextBar")}
      >
        <StepIcon direction="right" />
      </button>
    </div>
  );
}
