/**
 * A Map-backed `Storage` for tests in node, where the page's stored settings, stars and fills
 * are read and written through `localStorage`.
 */

export interface MemoryStorageOptions {
  /** Longest value accepted; a longer one throws "QuotaExceededError", as a full store does. */
  readonly quota?: number;
}

/**
 * A storage over `initial`: a record is copied, a Map is used as it is (so a test can read
 * what was written). `items` is the Map behind it.
 */
export function memoryStorage(
  initial: Record<string, string> | Map<string, string> = {},
  options: MemoryStorageOptions = {},
): Storage & { readonly items: Map<string, string> } {
  const items = initial instanceof Map ? initial : new Map(Object.entries(initial));
  const quota = options.quota ?? Infinity;
  return {
    items,
    get length() {
      return items.size;
    },
    clear: () => items.clear(),
    getItem: (key) => items.get(key) ?? null,
    key: (index) => [...items.keys()][index] ?? null,
    removeItem: (key) => void items.delete(key),
    setItem: (key, value) => {
      if (String(value).length > quota) throw new DOMException("full", "QuotaExceededError");
      items.set(key, String(value));
    },
  };
}
