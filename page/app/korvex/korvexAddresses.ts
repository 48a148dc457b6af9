/**
 * Where the library browser's requests go. The release list, release details and loop bytes use
 * the virtual prefix "korvexapi/", relative to the page: the native side's resource provider
 * forwards those to the maker's API server. Previews stream straight from that server (the
 * audio element plays while it downloads, and the native side is not held up by it), the maker's
 * API server whose address the shell's maker addresses hold.
 */

import { API_BASE_URL } from "../shell/makerAddresses.ts";

const PROXY_PREFIX = "korvexapi";

/** The release list through the proxy. */
export const RELEASES_PATH = `${PROXY_PREFIX}/releases`;

function segment(id: string | number): string {
  return encodeURIComponent(String(id));
}

/** One release's details through the proxy. */
export function releaseDetailsPath(releaseId: string | number): string {
  return `${PROXY_PREFIX}/releases/${segment(releaseId)}`;
}

/** A loop's audio bytes through the proxy, for loading it as the current loop. */
export function loopBytesPath(assetId: string | number): string {
  return `${PROXY_PREFIX}/assets/${segment(assetId)}/preview-audio`;
}

/** A loop's preview audio straight from the maker's API server. */
export function previewAudioUrl(assetId: string | number): string {
  return `${API_BASE_URL}/assets/${segment(assetId)}/preview-audio`;
}
