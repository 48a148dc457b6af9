/// <reference types="vite/client" />
/**
 * The maker's addresses the page uses. The download server is a build-time setting shared with
 * the native side (TAMBERLO_DOWNLOAD_SERVER_URL); the page reads it as
 * VITE_TAMBERLO_DOWNLOAD_SERVER_URL when Vite builds it, with the same placeholder default.
 * Placeholders never answer, so the features that call them fail silently until real addresses
 * are built in.
 */

function withoutTrailingSlash(url: string): string {
  return url.replace(/\/+$/, "");
}

const env = import.meta.env ?? {};

/** Base address of the maker's download server, no trailing "/". */
export const DOWNLOAD_SERVER_URL = withoutTrailingSlash(
  env.VITE_TAMBERLO_DOWNLOAD_SERVER_URL || "https://download.sablewick.example",
);

/** The version list straight from the download server (the proxied path failing). */
export const VERSION_LIST_DIRECT_URL = `${DOWNLOAD_SERVER_URL}/download/versions.json`;

/** The version list through the native side's proxy (a virtual path of the page's resources). */
export const VERSION_LIST_PROXY_PATH = "korvexdl/versions.json";

/** "Your Plug-Ins" on The Korvex, where updates are downloaded. */
export const PLUGINS_PAGE_URL: string =
  env.VITE_TAMBERLO_PLUGINS_PAGE_URL || "https://korvex.example/account/plugins";

/** Where crash reports go. */
export const SUPPORT_ADDRESS: string =
  env.VITE_TAMBERLO_SUPPORT_ADDRESS || "support@sablewick.example";

/**
 * Base address of the maker's API server, no trailing "/": a build-time setting shared with the
 * native side (TAMBERLO_API_BASE_URL), read here as VITE_TAMBERLO_API_BASE_URL.
 */
export const API_BASE_URL = withoutTrailingSlash(
  env.VITE_TAMBERLO_API_BASE_URL || "https://api.sablewick.example",
);
