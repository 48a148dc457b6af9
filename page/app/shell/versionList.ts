/**
 * The maker's list of newest versions, fetched once per start: first through the native side's
 * proxy path, then (when that fails, answers an error status or something other than JSON)
 * straight from the download server. The first JSON object wins; every failure is silent.
 */
import { VERSION_LIST_DIRECT_URL, VERSION_LIST_PROXY_PATH } from "./makerAddresses.ts";

/** Product key → newest version text ("1.2.10"). */
export type VersionList = Readonly<Record<string, unknown>>;

type Fetch = (url: string) => Promise<Response>;

async function fetchJsonObject(fetchImpl: Fetch, url: string): Promise<VersionList | null> {
  try {
    const response = await fetchImpl(url);
    if (!response.ok) return null;
    if (!(response.headers.get("content-type") ?? "").toLowerCase().includes("json")) return null;
    const value: unknown = await response.json();
    return typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as VersionList)
      : null;
  } catch {
    return null;
  }
}

export async function fetchVersionList(
  fetchImpl: Fetch = (url) => fetch(url),
  proxyPath = VERSION_LIST_PROXY_PATH,
  directUrl = VERSION_LIST_DIRECT_URL,
): Promise<VersionList | null> {
  return (
    (await fetchJsonObject(fetchImpl, proxyPath)) ?? (await fetchJsonObject(fetchImpl, directUrl))
  );
}

/** The newest version listed for `product`, when it is text. */
export function listedVersion(list: VersionList | null, product: string): string | null {
  const version = list?.[product];
  return typeof version === "string" ? version : null;
}

let once: Promise<VersionList | null> | null = null;

/** The list for this start; fetched at the first call only. */
export function versionListForThisStart(): Promise<VersionList | null> {
  once ??= fetchVersionList();
  return once;
}
