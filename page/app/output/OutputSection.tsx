/**
 * The output section of the Export column: the caption "Output" with the readout of the shown
 * level (red while writing), the fader, and the two VU faces. The readout's text is a computed
 * signal bound straight to its text node, so level changes render nothing.
 */
import { useComputed, useSignalEffect } from "@preact/signals";
import { useRef } from "preact/hooks";
import { useController } from "../screen/pageContext.ts";
import { faderToDb, formatDb } from "./levelScale.ts";
import { OutputFader } from "./OutputFader.tsx";
import { VuMeter } from "./VuMeter.tsx";
import "./OutputSection.css";

export const VU_TITLE =
  "Output level — the preview you're hearing. The red lamp lights on peaks near full scale.";

export function OutputSection() {
  const controller = useController();
  const { output, meters } = controller;
  const readout = useRef<HTMLSpanElement>(null);
  const text = useComputed(() => `${formatDb(faderToDb(output.shown.value))} dB`);
  useSignalEffect(() => {
    readout.current?.setAttribute("data-writing", String(output.writing.value));
  });
  return (
    <div class="output-section">
      <div class="output-section__head">
        <span class="fp-label">Output</span>
        <span ref={readout} class="output-section__readout" data-writing="false">
          {text}
        </span>
      </div>
      <OutputFader level={output} />
      <div class="output-section__vu" title={VU_TITLE}>
        <VuMeter loop={meters} channel={0} />
        <VuMeter loop={meters} channel={1} />
      </div>
    </div>
  );
}
