/**
 * The plugin's native preview voices as an output: every call is one "preview…" message through
 * the shim's `preview` controls, audio as a 24-bit WAV in base64. The playhead follows the
 * page's own clock; one-shot endings come back as "tamberlo-preview-ended" window events.
 */
import type { AudioData } from "../../engine/core/audioData.ts";
import { markFirst } from "../../engine/core/stageMarks.ts";
import { wavToBase64 } from "../../engine/export/wavWriter.ts";
import type { KorvexPreview } from "../bridge/bridge.ts";
import type { PreviewOutput } from "./previewOutput.ts";

export function nativeOutput(preview: KorvexPreview): PreviewOutput {
  return {
    canArm: true,
    now: () => performance.now() / 1000,
    load: (phrase: AudioData, loopEndSec: number) => {
      markFirst("encode-start");
      const base64 = wavToBase64(phrase);
      markFirst("encode-end");
      preview.buffer({ base64, loopEndSec });
    },
    play: (offsetSec) => preview.play({ offsetSec }),
    arm: (offsetSec) => preview.arm({ offsetSec }),
    stop: () => preview.stop(),
    shot: (audio, fromSec) => preview.shot({ base64: wavToBase64(audio), fromSec }),
    // The native one-shot stops with "previewStop"; there is nothing of the page's own to stop.
    stopShot: () => undefined,
  };
}
