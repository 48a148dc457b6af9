/**
 * Keeping the native export strip supplied: every new export is sent as "exportState" with its
 * file name and its bytes in base64 (converted 32768 bytes at a time); no export sends both as
 * empty strings, which returns the strip to its empty state. Without the bridge nothing is sent.
 */
import { bytesToBase64 } from "../../engine/core/base64.ts";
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
    base64: file ? bytesToBase64(file.bytes) : "",
  });
}
