/**
 * The Host well at the top right: a green lamp while the host reports a tempo, the caption
 * "Host" and the host's tempo with two decimals, or "—" while it reports none.
 */
import { useController } from "../screen/pageContext.ts";
import "./HostWell.css";

export const HOST_LAMP_COLOUR = "#6fd26a";

export function HostWell() {
  const controller = useController();
  const bpm = controller.store.hostBpm.value;
  const known = bpm > 0;
  return (
    <div class="host-well-slot">
      <div
        class="fp-well host-well"
        title={known ? "The DAW's tempo" : "Play the DAW to send its tempo"}
      >
        <span class="fp-led" data-on={known} style={{ "--led": HOST_LAMP_COLOUR }} />
        <span class="fp-lcd-sub host-well__caption">Host</span>
        <span class="fp-lcd host-well__bpm">{known ? bpm.toFixed(2) : "—"}</span>
      </div>
    </div>
  );
}
