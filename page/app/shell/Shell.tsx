/**
 * The shell: owns what the native side reports, the loops handed to the main screen, the theme,
 * the tour and the view shown in the body, and fills the screen's shell-owned slots.
 *
 * When mounted it registers the native listeners, sends "ready" (with the bridge only) and loads
 * the first starter loop. It reads native state through per-field signals, so the state pushes
 * every 100 ms re-render the screen only when a value the screen is given changes.
 */
import { computed } from "@preact/signals";
import { useEffect, useMemo } from "preact/hooks";
import { decodeResource } from "../../engine/intake/decodeLoop.ts";
import type { LoopSource } from "../../engine/intake/loopSource.ts";
import { webAudioPlatform } from "../../engine/platform/webAudioPlatform.ts";
import { startBridge } from "../bridge/bridge.ts";
import { CaptureBanner } from "../capture/CaptureBanner.tsx";
import { captureOverride } from "../capture/captureTexts.ts";
import { watchCaptures } from "../capture/captureFlow.ts";
import { createKorvexLoader, fetchAnyBytes } from "../korvex/korvexLoader.ts";
import { KorvexOverlay } from "../korvex/KorvexOverlay.tsx";
import { sendExportState } from "../export/exportState.ts";
import { MainScreen } from "../screen/MainScreen.tsx";
import {
  captureSeconds,
  capturing,
  hostBpm,
  hostPlaying,
  previewSilent,
} from "../store/nativeState.ts";
import {
  currentExport,
  loopSource,
  shellStatus,
  shellView,
  tourOpen,
} from "../store/shellState.ts";
import { Tour } from "../tour/Tour.tsx";
import { Brand } from "./Brand.tsx";
import type { Chrome, ExportFile } from "./chrome.ts";
import { HintItems } from "./HintItems.tsx";
import { buildLoopMenu } from "./loopMenu.ts";
import { SourceActions } from "./SourceActions.tsx";
import { shellHint, silentHint, sourceLabel } from "./sourceLabel.ts";
import { createStarterLoader, fetchBytes } from "./starterLoader.ts";
import { starterLoops } from "./starterLoops.ts";
import { starterWorkingOrder } from "./starterOrder.ts";

/** The starters in this start's working order. */
const starters = starterWorkingOrder(starterLoops).map((index) => starterLoops[index]);

const starterLoader = createStarterLoader({
  loops: starters,
  fetchBytes,
  decode: (bytes) => decodeResource(webAudioPlatform, bytes),
  setStatus: (text) => {
    shellStatus.value = text;
  },
  handOver: handOverLoop,
  shownSourceId: () => loopSource.value?.id ?? null,
});

/** Makes `source` the latest loop and brings the fill view back to show it. */
export function handOverLoop(source: LoopSource): void {
  loopSource.value = source;
}

function showFills(): void {
  shellView.value = "fills";
}

function openKorvex(): void {
  shellView.value = "korvex";
}

/** Keeps the screen's current export, and the native export strip supplied with it. */
function receiveExport(file: ExportFile | null): void {
  currentExport.value = file;
  sendExportState(file);
}

const loopMenu = buildLoopMenu(starters, {
  loadStarter: (position) => void starterLoader.load(position),
  previous: () => void starterLoader.previous(),
  next: () => void starterLoader.next(),
  openKorvex,
});

// The texts the screen is given, as signals of their own: the shell re-renders when a text
// changes, not whenever a status or a native field behind it does.
const shownSourceLabel = computed(() => sourceLabel(loopSource.value, starters.length));
const shownShellHint = computed(() => shellHint(shellStatus.value, capturing.value));
const shownSilentHint = computed(() => silentHint(previewSilent.value));
// While a take runs the loop display follows its length (a new text at most every push).
const shownLoopOverride = computed(() =>
  capturing.value ? captureOverride(captureSeconds.value) : null,
);

const korvexLoader = createKorvexLoader({
  fetchBytes: fetchAnyBytes,
  showFills,
  setStatus: (text) => {
    shellStatus.value = text;
  },
  handOver: handOverLoop,
});

export function Shell() {
  useEffect(() => {
    startBridge();
    void starterLoader.load(0);
    return watchCaptures({
      fetchBytes,
      setStatus: (text) => {
        shellStatus.value = text;
      },
      handOver: handOverLoop,
    });
  }, []);

  const source = loopSource.value;
  const view = shellView.value;
  const label = shownSourceLabel.value;
  const hint = shownShellHint.value;
  const silent = shownSilentHint.value;
  const override = shownLoopOverride.value;

  // Elements that read their own signals are made once; the record changes only with its texts.
  const slots = useMemo(
    () => ({
      brand: <Brand onHome={showFills} />,
      sourceActions: <SourceActions />,
      hintRight: <HintItems />,
      captureBanner: <CaptureBanner />,
      korvexOverlay: (
        <KorvexOverlay onClose={showFills} onTake={(asset) => void korvexLoader.take(asset)} />
      ),
    }),
    [],
  );
  const chrome = useMemo<Chrome>(
    () => ({
      brand: slots.brand,
      sourceActions: slots.sourceActions,
      hintRight: slots.hintRight,
      sourceLabel: label,
      loopOverride: override,
      banner: override ? slots.captureBanner : null,
      overlay: view === "korvex" ? slots.korvexOverlay : null,
      shellHint: hint,
      silentHint: silent,
      loopMenu,
    }),
    [slots, label, override, view, hint, silent],
  );

  return (
    <div
      class="tamberlo-shell"
      data-view={view}
      data-source-id={source ? source.id : undefined}
      data-source-bpm={source?.bpm ?? undefined}
    >
      <h1 class="fp-sr-only">Tamberlo</h1>
      <MainScreen
        plugin={true}
        hostBpm={hostBpm.value}
        hostPlaying={hostPlaying.value}
        source={source}
        chrome={chrome}
        onExport={receiveExport}
      />
      {tourOpen.value ? <Tour /> : null}
    </div>
  );
}
