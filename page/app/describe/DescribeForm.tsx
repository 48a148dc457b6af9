/**
 * The describe-a-fill form above the pads: a caption, a well with a pencil and the text field
 * (Enter submits), a thin progress bar along the well's foot while a fill is on its way, and the
 * Build key.
 */
import { useEffect, useRef } from "preact/hooks";
import { useController } from "../screen/pageContext.ts";
import type { DescribeProgress } from "./describeProgress.ts";
import { MAX_DESCRIBE_CHARS, MIN_DESCRIBE_CHARS } from "./describeFlow.ts";
import "./DescribeForm.css";

export const DESCRIBE_PLACEHOLDER = "chaotic 60s rock tom roll · lazy behind-the-beat soul fill";

/** The bar alone re-renders as the value creeps on. */
function ProgressBar({ progress }: { progress: DescribeProgress }) {
  const value = progress.value.value;
  return (
    <div
      class="describe-form__progress"
      role="progressbar"
      aria-label="Building the fill"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(value)}
    >
      <div class="describe-form__progress-fill" style={{ width: `${value}%` }} />
    </div>
  );
}

function PencilIcon() {
  return (
    <svg class="describe-form__pencil" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M11.3 1.9l2.8 2.8-8.6 8.6-3.6.8.8-3.6z M9.9 3.3l2.8 2.8" />
    </svg>
  );
}

export function DescribeForm() {
  const controller = useController();
  const flow = controller.library.describe;
  const text = flow.text.value;
  const pending = flow.pending.value;
  const state = flow.progress.state.value;
  const building = pending || state === "render";
  const enabled = !pending && text.trim().length >= MIN_DESCRIBE_CHARS;
  // The field is disabled while a request is out, which takes the focus away; it comes back
  // when the answer is in, so the next description can be typed straight on.
  const field = useRef<HTMLInputElement>(null);
  const refocus = useRef(false);
  useEffect(() => {
    if (pending || !refocus.current) return;
    refocus.current = false;
    field.current?.focus();
  }, [pending]);
  return (
    <form
      class="describe-form"
      data-tour="describe"
      onSubmit={(event) => {
        event.preventDefault();
        refocus.current = document.activeElement === field.current;
        void flow.submit();
      }}
    >
      <label class="describe-form__caption" for="fp-describe">
        Describe
      </label>
      <div class="fp-well describe-form__well">
        <PencilIcon />
        <input
          ref={field}
          id="fp-describe"
          class="describe-form__input"
          type="text"
          maxLength={MAX_DESCRIBE_CHARS}
          placeholder={DESCRIBE_PLACEHOLDER}
          autocomplete="off"
          spellcheck={false}
          disabled={pending}
          value={text}
          onInput={(event) => {
            flow.text.value = event.currentTarget.value;
          }}
        />
        {state ? <ProgressBar progress={flow.progress} /> : null}
      </div>
      <button
        type="submit"
        class="fp-key describe-form__build"
        data-on={building}
        disabled={!enabled}
      >
        {building ? "Building…" : "Build"}
      </button>
    </form>
  );
}
