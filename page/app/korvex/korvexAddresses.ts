/// <reference types="vite/client" />
/**
 * Where the library browser's requests go. The release list, release details and loop bytes use
 * the virtual prefix "korvexapi/", relative to the page: the native side's resource provider
 * forwards those to the maker's API server. Previews stream straight from that server (the
 * audio element plays while it downloads, and the native side is not held up by it); its base
 * address is a build-time setting shared with the native side (TAMBERLO_API_BASE_URL, read here
 * as VITE_TAMBERLO_API_BASE_URL) with the same placeholder default.
 */

const env = import.meta.env ?? {};

/** The maker's API server, no trailing "/". */
export const API_BASE_URL: string = (
  env.VITE_TAMBERLO_API_BASE_URL || "https://api.sablewick.example"
).replace(/\/+$/, "");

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
