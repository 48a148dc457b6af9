/**
 * Keeping the native export strip supplied: every new export is sent as "exportState" with its
 * file name and its bytes in base64 (converted 32768 bytes at a time); no export sends both as
 * empty strings, which returns the strip to its empty state. A WAV export of the phrase the preview
 * voice holds carries the base64 already made for the voice. Without the bridge nothing is sent.
 */
import { sharedBase64 } from "../../engine/export/wavWriter.ts";
import { sendToNative } from "../bridge/bridge.ts";

/** What the strip needs of an export. */
export interface StripExport {
  readonly name: string;
  readonly bytes: Uint8Array;
}

export function sendExportState(file: StripExport | null): void {
  sendToNative({
    type: "exportState",
    filename: file ? file.name : "",
    base64: file ? sharedBase64(file.bytes) : "",
  });
}
