/**
 * The fill designer the user sees all the time: the top bar (brand, loop chooser, source keys,
 * Host well), the transport module (Preview, the phrase view over the meter, Tempo and Bar),
 * the library module (pages, describe and pads, export and output) and the hint bar. Files
 * dropped anywhere load as the loop. The controller comes from the page context; this screen
 * starts it when mounted and disposes of it when unmounted.
 *
 * The screen itself renders again only when the shell's props change: every region reads the
 * signals it shows, and per-frame values (the playhead) are written straight to their elements.
 */
import { useEffect, useLayoutEffect } from "preact/hooks";
import type { MainScreenProps } from "../shell/chrome.ts";
import { ExportColumn } from "../export/ExportColumn.tsx";
import { HintBar } from "../hintbar/HintBar.tsx";
import { FillGrid } from "../library/FillGrid.tsx";
import { LibraryColumn } from "../library/LibraryColumn.tsx";
import { LedMeter } from "../output/LedMeter.tsx";
import { OutputSection } from "../output/OutputSection.tsx";
import { DropOverlay } from "../overlays/DropOverlay.tsx";
import { PhraseView } from "../phrase/PhraseView.tsx";
import { TopBar } from "../topbar/TopBar.tsx";
import { PreviewColumn } from "../transport/PreviewColumn.tsx";
import { TempoColumn } from "../transport/TempoColumn.tsx";
import { FileInput } from "./FileInput.tsx";
import { useController } from "./pageContext.ts";
import { useFileDrop } from "./useFileDrop.ts";
import "./MainScreen.css";

const EDITABLE_MENU_TARGETS = "input, textarea";

/** The browser's context menu only over inputs and text areas. */
function suppressContextMenu(event: MouseEvent): void {
  const target = event.target as Element | null;
  if (!target?.closest?.(EDITABLE_MENU_TARGETS)) event.preventDefault();
}

export function MainScreen(props: MainScreenProps) {
  const { chrome } = props;
  const controller = useController();

  useEffect(() => {
    controller.start();
    return () => controller.dispose();
  }, [controller]);

  useLayoutEffect(() => {
    controller.setHost(props.hostBpm, props.hostPlaying);
  }, [controller, props.hostBpm, props.hostPlaying]);

  useEffect(() => {
    if (props.source) void controller.loadSource(props.source);
  }, [controller, props.source]);

  useEffect(() => {
    controller.exports.listen(props.onExport);
    return () => controller.exports.listen(null);
  }, [controller, props.onExport]);

  useFileDrop(controller);

  return (
    <div class="fp main-screen" onContextMenu={suppressContextMenu}>
      <TopBar chrome={chrome} latestSourceName={props.source?.name} />
      <div class="main-screen__body">
        {chrome.banner ? <div class="main-screen__banner">{chrome.banner}</div> : null}
        <section class="fp-module main-screen__transport" aria-label="Transport">
          <PreviewColumn />
          <div class="main-screen__centre">
            <PhraseView />
            <LedMeter loop={controller.meters} />
          </div>
          <TempoColumn />
        </section>
        <section class="fp-module main-screen__library" aria-label="Library">
          <LibraryColumn />
          <div class="main-screen__divider" />
          <div class="main-screen__fills">
            <FillGrid />
          </div>
          <div class="main-screen__divider" />
          <ExportColumn output={<OutputSection />} />
        </section>
        {chrome.overlay ? <div class="main-screen__overlay">{chrome.overlay}</div> : null}
      </div>
      <HintBar chrome={chrome} />
      <FileInput />
      <DropOverlay />
    </div>
  );
}
