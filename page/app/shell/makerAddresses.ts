/// <reference types="vite/client" />
/**
 * The maker's addresses the page uses. The download and API servers are build-time settings
 * shared with the native side (TAMBERLO_DOWNLOAD_SERVER_URL, TAMBERLO_API_BASE_URL); the page
 * reads them with the VITE_ prefix when Vite builds it, with the same placeholder defaults, which
 * never answer, so the features that call them fail quietly until real servers are built in.
 * The pages opened in the browser and the support address have no placeholder (see below).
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

/**
 * The maker's pages the page opens in the system browser, and where crash reports go. Each is a
 * build-time setting shared with the native side (TAMBERLO_PLUGINS_PAGE_URL, TAMBERLO_MANUAL_URL,
 * TAMBERLO_FEEDBACK_URL, TAMBERLO_SUPPORT_ADDRESS; read here with the VITE_ prefix), overridden
 * at run time by a query parameter of the same name on the page's address. No default: while an
 * address is not configured it is null, and the control that would open it is not offered.
 */
export type MakerAddressName =
  | "TAMBERLO_PLUGINS_PAGE_URL"
  | "TAMBERLO_MANUAL_URL"
  | "TAMBERLO_FEEDBACK_URL"
  | "TAMBERLO_SUPPORT_ADDRESS";

const BUILT_IN: Readonly<Record<MakerAddressName, string | undefined>> = {
  TAMBERLO_PLUGINS_PAGE_URL: env.VITE_TAMBERLO_PLUGINS_PAGE_URL,
  TAMBERLO_MANUAL_URL: env.VITE_TAMBERLO_MANUAL_URL,
  TAMBERLO_FEEDBACK_URL: env.VITE_TAMBERLO_FEEDBACK_URL,
  TAMBERLO_SUPPORT_ADDRESS: env.VITE_TAMBERLO_SUPPORT_ADDRESS,
};

/** Longest address taken from a setting; a longer one is treated as not configured. */
const MAX_ADDRESS_LENGTH = 2048;

/**
 * A usable address or null: an http(s) URL, or for the support address also a bare e-mail
 * address. Anything else (empty, another scheme, spaces, too long) is not configured.
 */
export function usableAddress(value: string | null | undefined, email = false): string | null {
  const text = value?.trim() ?? "";
  if (!text || text.length > MAX_ADDRESS_LENGTH || /\s/.test(text)) return null;
  if (email && /^[^@/:]+@[^@/:]+$/.test(text)) return text;
  try {
    const url = new URL(text);
    return url.protocol === "https:" || url.protocol === "http:" ? text : null;
  } catch {
    return null;
  }
}

/**
 * The address named `name`: the run-time override in `query` when it is usable, else the
 * build-time setting when usable, else null.
 */
export function makerAddress(
  name: MakerAddressName,
  query: string = globalThis.location?.search ?? "",
  builtIn: Readonly<Record<MakerAddressName, string | undefined>> = BUILT_IN,
): string | null {
  const email = name === "TAMBERLO_SUPPORT_ADDRESS";
  const override = usableAddress(new URLSearchParams(query).get(name), email);
  return override ?? usableAddress(builtIn[name], email);
}

/** "Your Plug-Ins" on The Korvex, where updates are downloaded; null when not configured. */
export const PLUGINS_PAGE_URL = makerAddress("TAMBERLO_PLUGINS_PAGE_URL");

/** The product's manual page; null when not configured. */
export const MANUAL_URL = makerAddress("TAMBERLO_MANUAL_URL");

/** Where users send questions and comments to the maker; null when not configured. */
export const FEEDBACK_URL = makerAddress("TAMBERLO_FEEDBACK_URL");

/** Where crash reports go (an e-mail or web address); null when not configured. */
export const SUPPORT_ADDRESS = makerAddress("TAMBERLO_SUPPORT_ADDRESS");

/**
 * Base address of the maker's API server, no trailing "/": a build-time setting shared with the
 * native side (TAMBERLO_API_BASE_URL), read here as VITE_TAMBERLO_API_BASE_URL.
 */
export const API_BASE_URL = withoutTrailingSlash(
  env.VITE_TAMBERLO_API_BASE_URL || "https://api.sablewick.example",
);
