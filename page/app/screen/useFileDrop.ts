/**
 * The whole window accepts files dragged in from outside. A drag counts only when its types
 * include "Files" and not "downloadurl" (the page's own drags carry one). While such a drag is
 * over the window the drop overlay shows; dropped files load as a user file.
 *
 * Inside the plugin the native window takes drags from other programs instead of the web view
 * and reports them as `zkFileDrag`; a drop there names the files, which load through the same
 * rule with their bytes read by path on the native side.
 */
import { useEffect } from "preact/hooks";
import type { ScreenController } from "./screenController.ts";

export function isOutsideFileDrag(data: DataTransfer | null): boolean {
  if (!data) return false;
  const types = Array.from(data.types ?? []);
  return types.includes("Files") && !types.some((type) => type.toLowerCase() === "downloadurl");
}

export function useFileDrop(controller: ScreenController): void {
  useEffect(() => {
    const over = controller.store.fileDragOver;
    const onOver = (event: DragEvent) => {
      if (!isOutsideFileDrag(event.dataTransfer)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
      over.value = true;
    };
    const onLeave = (event: DragEvent) => {
      // Leaving for another element of the page names it; leaving the window names none.
      if (event.relatedTarget === null) over.value = false;
    };
    const onEnd = () => {
      over.value = false;
    };
    const onDrop = (event: DragEvent) => {
      over.value = false;
      if (!isOutsideFileDrag(event.dataTransfer)) return;
      event.preventDefault();
      void controller.loadFiles(Array.from(event.dataTransfer?.files ?? []), true);
    };
    const stopNative = controller.onNativeFileDrag((drag) => {
      over.value = drag.phase === "enter" || drag.phase === "move";
      if (drag.phase !== "drop" || drag.names.length === 0) return;
      // Names only: the bytes come from the native side ("dragPaths", then "readSample").
      const files = drag.names.map((name) => new File([], name));
      void controller.loadFiles(files, true);
    });
    window.addEventListener("dragenter", onOver);
    window.addEventListener("dragover", onOver);
    window.addEventListener("dragleave", onLeave);
    window.addEventListener("dragend", onEnd);
    window.addEventListener("drop", onDrop);
    return () => {
      stopNative();
      window.removeEventListener("dragenter", onOver);
      window.removeEventListener("dragover", onOver);
      window.removeEventListener("dragleave", onLeave);
      window.removeEventListener("dragend", onEnd);
      window.removeEventListener("drop", onDrop);
    };
  }, [controller]);
}
