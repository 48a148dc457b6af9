/**
 * The hint bar at the foot of the screen: a lamp, the status line (the first message that
 * applies, else the fill line) and the shell's items at the right.
 */
import { builtInFills } from "../../engine/library/builtInFills.ts";
import type { Chrome } from "../shell/chrome.ts";
import { packExportFor } from "../export/packExport.ts";
import { useController } from "../screen/pageContext.ts";
import { statusLine } from "./statusLine.ts";
import "./HintBar.css";

export const WARNING_LAMP = "#e0663b";

export function HintBar({ chrome }: { chrome: Chrome }) {
  const controller = useController();
  const { store, transport } = controller;
  const line = statusLine({
    error: store.error.value,
    saveError: store.saveError.value,
    packMessage: packExportFor(controller).message.value,
    silentHint: chrome.silentHint,
    describeMessage: controller.library.describe.message.value,
    describeProgress: controller.library.describe.progressText(),
    levelText: controller.output.statusText.value,
    overlayShown: chrome.overlay != null,
    shellHint: chrome.shellHint,
    loading: store.loading.value,
    stretching: store.stretching.value,
    stretchProgress: store.stretchProgress.value,
    building: store.building.value,
    fillCount: builtInFills.length,
    fill: store.lineStyle.value,
    running: transport.running.value,
  });
  return (
    <footer class="fp-hintbar hint-bar">
      {line.kind === "message" ? (
        <div class="hint-bar__status" data-warning={line.warning} title={line.text} role="status">
          <span
            class="fp-led"
            data-on="true"
            style={line.warning ? { "--led": WARNING_LAMP } : undefined}
          />
          <span class="hint-bar__text">{line.text}</span>
        </div>
      ) : (
        <div class="hint-bar__status" title={line.text} role="status">
          <span class="fp-led" data-on="true" style={{ "--led": line.fill.color }} />
          <span class="hint-bar__text">
            <b class="hint-bar__label" style={{ color: line.fill.color }}>
              {line.fill.label}
            </b>{" "}
            {line.fill.blurb} <span class="hint-bar__tail">{line.tail}</span>
          </span>
        </div>
      )}
      <div class="hint-bar__right">{chrome.hintRight}</div>
    </footer>
  );
}
