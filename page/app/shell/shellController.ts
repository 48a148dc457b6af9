/**
 * What the shell does: the starter loops in this start's working order with their loader, the
 * Korvex loader, the loop menu, the views of the body, the texts the screen is given, and the
 * start of the page (the bridge's listeners and "ready", the first starter, the capture watch).
 * Made by `createShellController` when the page is made; nothing here runs at import.
 */
import { computed, effect } from "@preact/signals";
import { decodeResource } from "../../engine/intake/decodeLoop.ts";
import { starterLoopId, type LoopSource } from "../../engine/intake/loopSource.ts";
import { webAudioPlatform } from "../../engine/platform/webAudioPlatform.ts";
import { juceBackend, onNative, startBridge } from "../bridge/bridge.ts";
import { watchCaptures } from "../capture/captureFlow.ts";
import { captureOverride } from "../capture/captureTexts.ts";
import { sendExportState } from "../export/exportState.ts";
import { createKorvexLoader, fetchAnyBytes } from "../korvex/korvexLoader.ts";
import { holdUntilOffered, restoreExpected, type OfferHold } from "../session/offerHold.ts";
import { beginRestore, holdsStarterLoads, RESTORE_FAILED } from "../session/sessionRestore.ts";
import type { PageStore } from "../store/pageStore.ts";
import type { ExportFile } from "./chrome.ts";
import { buildLoopMenu } from "./loopMenu.ts";
import { shellHint, silentHint, sourceLabel } from "./sourceLabel.ts";
import { createStarterLoader, fetchBytes, type StarterEntry } from "./starterLoader.ts";
import { starterLoops } from "./starterLoops.ts";
import { starterWorkingOrder } from "./starterOrder.ts";

export function createShellController(store: PageStore, random: () => number = Math.random) {
  const { shell, native } = store;
  /** The starters in this start's working order. */
  const starters: readonly StarterEntry[] = starterWorkingOrder(starterLoops, random).map(
    (index) => starterLoops[index],
  );
  const setStatus = (text: string) => {
    shell.status.value = text;
  };
  /** Makes `source` the latest loop and brings the fill view back to show it. */
  const handOver = (source: LoopSource) => {
    shell.loopSource.value = source;
  };
  const showFills = () => {
    shell.view.value = "fills";
  };
  const openKorvex = () => {
    shell.view.value = "korvex";
  };

  /** Starters wait for the native side's restore offer; set at start. */
  let offerHold: OfferHold | null = null;
  const starterLoader = createStarterLoader({
    loops: starters,
    fetchBytes,
    decode: (bytes) => decodeResource(webAudioPlatform, bytes),
    // While a stored loop is restored, the first start's starter stays out of its way.
    setStatus: (text) => holdsStarterLoads(shell.restore.peek()) || setStatus(text),
    handOver: (source) => {
      const run = () => {
        // Only the starter asked for last, and none while a stored loop is restored.
        const latest = source.id === starterLoopId(starterLoader.current());
        if (latest && !holdsStarterLoads(shell.restore.peek())) handOver(source);
      };
      if (offerHold) offerHold.after(run);
      else run();
    },
    shownSourceId: () => shell.loopSource.value?.id ?? null,
  });
  const korvexLoader = createKorvexLoader({
    fetchBytes: fetchAnyBytes,
    showFills,
    setStatus,
    handOver,
  });

  return {
    starters,
    korvexLoader,
    loopMenu: buildLoopMenu(starters, {
      loadStarter: (position) => void starterLoader.load(position),
      previous: () => void starterLoader.previous(),
      next: () => void starterLoader.next(),
      openKorvex,
    }),
    handOver,
    showFills,
    toggleKorvex: () => {
      shell.view.value = shell.view.value === "korvex" ? "fills" : "korvex";
    },
    /** Keeps the screen's current export, and the native export strip supplied with it. */
    receiveExport: (file: ExportFile | null) => {
      shell.currentExport.value = file;
      sendExportState(file);
    },

    // The texts the screen is given, as signals of their own: the shell re-renders when a text
    // changes, not whenever a status or a native field behind it does.
    sourceLabel: computed(() => sourceLabel(shell.loopSource.value, starters.length)),
    shellHint: computed(() => shellHint(shell.status.value, native.capturing.value)),
    silentHint: computed(() => silentHint(native.previewSilent.value)),
    /** While a take runs the loop display follows its length (a new text at most every push). */
    loopOverride: computed(() =>
      native.capturing.value ? captureOverride(native.captureSeconds.value) : null,
    ),

    /**
     * Registers the native listeners and sends "ready" (with the bridge only), loads the first
     * starter and watches for finished takes; answers the function that stops the watch.
     */
    start(): () => void {
      const awaited = juceBackend() !== null && restoreExpected();
      const hold = (offerHold = holdUntilOffered(shell.sessionOffered, awaited));
      const stopRestore = onNative("zkRestore", (offer) => {
        void beginRestore(offer, {
          store,
          starterNames: starters.map((entry) => entry.name),
          loadStarter: (position) => starterLoader.load(position),
        });
        shell.sessionOffered.value = true;
      });
      // A restore that failed falls back to the first starter.
      const stopFallback = effect(() => {
        if (shell.restore.value?.phase === "failed")
          void starterLoader.load(0).then(() => setStatus(RESTORE_FAILED));
      });
      startBridge(native.receive);
      void starterLoader.load(0);
      const stopCaptures = watchCaptures(native, { fetchBytes, setStatus, handOver });
      return () => {
        hold.stop();
        stopCaptures();
        stopFallback();
        stopRestore();
      };
    },
  };
}

export type ShellController = ReturnType<typeof createShellController>;
