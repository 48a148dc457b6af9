/**
 * The guided tour: an overlay over the whole window that dims the page around one element at a
 * time and explains it in a card. It opens at the first start (until closed once) and from the
 * hint bar's "?" key; "Skip", "Let's go" on the last step, Escape or a click anywhere outside the
 * card close it and store that it was seen.
 */
import { useState } from "preact/hooks";
import { useActions } from "../screen/pageContext.ts";
import { FEEDBACK_URL, MANUAL_URL } from "./tourLinks.ts";
import { dimColour, placeCard } from "./tourPlacement.ts";
import { TOUR_STEPS } from "./tourSteps.ts";
import { useTourTarget } from "./useTourTarget.ts";
import "./Tour.css";

function pageBackground(): string {
  return getComputedStyle(document.body).backgroundColor;
}

export function Tour() {
  const [index, setIndex] = useState(0);
  const step = TOUR_STEPS[index];
  const last = index === TOUR_STEPS.length - 1;
  const { highlight, viewport } = useTourTarget(step.mark);
  const card = placeCard(highlight, viewport);
  const background = pageBackground();
  const actions = useActions();
  // Escape closes it too: the action's key, bound with the others.
  const closeTour = () => actions.perform("closeTour");

  return (
    <div class="tour" role="dialog" aria-label="Product tour" onClick={closeTour}>
      {highlight ? (
        <div
          class="tour__highlight"
          style={{
            left: `${highlight.left}px`,
            top: `${highlight.top}px`,
            width: `${highlight.width}px`,
            height: `${highlight.height}px`,
            boxShadow: `0 0 0 200vmax ${dimColour(background)}`,
          }}
        />
      ) : (
        <div class="tour__dim" style={{ background: dimColour(background, 0.6) }} />
      )}
      <section
        class="tour__card"
        aria-label={step.title}
        style={{
          left: `${card.left}px`,
          width: `${card.width}px`,
          ...("top" in card ? { top: `${card.top}px` } : { bottom: `${card.bottom}px` }),
        }}
        onClick={(event) => event.stopPropagation()}
      >
        <header class="tour__head">
          <h2 class="tour__title fp-display">{step.title}</h2>
          <span class="tour__count">
            {index + 1} / {TOUR_STEPS.length}
          </span>
        </header>
        <p class="tour__text">{step.text}</p>
        <div class="tour__row">
          <div class="tour__dots">
            {TOUR_STEPS.map((_, i) => (
              <button
                key={i}
                type="button"
                class="tour__dot"
                data-on={i === index}
                aria-label={`step ${i + 1}`}
                aria-current={i === index ? "step" : undefined}
                onClick={() => setIndex(i)}
              />
            ))}
          </div>
          {/* A link whose address this build has not configured is not offered. */}
          {MANUAL_URL !== null && (
            <button
              type="button"
              class="tour__link"
              title="Open the full manual in your browser"
              onClick={() => MANUAL_URL && actions.perform("openAddress", MANUAL_URL)}
            >
              manual ↗
            </button>
          )}
          {FEEDBACK_URL !== null && (
            <button
              type="button"
              class="tour__link"
              title="Questions or comments? Tell us — opens in your browser"
              onClick={() => FEEDBACK_URL && actions.perform("openAddress", FEEDBACK_URL)}
            >
              questions / comments ↗
            </button>
          )}
          <div class="tour__keys">
            <button type="button" class="tour__key tour__key--quiet" onClick={closeTour}>
              {actions.label("closeTour")}
            </button>
            {index > 0 ? (
              <button type="button" class="tour__key" onClick={() => setIndex(index - 1)}>
                Back
              </button>
            ) : null}
            <button
              type="button"
              class="tour__key tour__key--next"
              onClick={() => (last ? closeTour() : setIndex(index + 1))}
            >
              {last ? "Let's go" : "Next"}
            </button>
          </div>
        </div>
      </section>
    </div>
  );
}
