/**
 * Version comparison for the update check. A version is exactly three dot-separated whole
 * numbers ("1.2.10"); anything else (two parts, letters, empty parts) is never newer.
 */

function versionParts(version: string): number[] | null {
  const parts = version.trim().split(".");
  if (parts.length !== 3 || parts.some((part) => !/^\d+$/.test(part))) return null;
  return parts.map(Number);
}

/** Whether `candidate` is newer than `running`: the first differing part, from the left, decides. */
export function isNewerVersion(candidate: string, running: string): boolean {
  const a = versionParts(candidate);
  const b = versionParts(running);
  if (!a || !b) return false;
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i] > b[i];
  return false;
}
