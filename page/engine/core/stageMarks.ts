/**
 * Timeline marks of the first pass through each stage of a start (fetch, decode, tempo, bar
 * analysis, first render, encode, bridge hand-over), read by the interface benchmark from the
 * page's performance timeline as "tamberlo:<name>". Each name is marked once per page: a mark
 * costs about a microsecond, every later pass only a set lookup. Nothing where the runtime has no
 * `performance.mark`.
 */
const marked = new Set<string>();

/** Marks `tamberlo:<name>` the first time it is called with that name. */
export function markFirst(name: string): void {
  if (marked.has(name)) return;
  marked.add(name);
  globalThis.performance?.mark?.(`tamberlo:${name}`);
}
