/**
 * A recording stand-in for the web view's bridge object `window.__JUCE__.backend`, installed
 * into a Chromium page before any of its scripts run. It has the real object's surface
 * (`emitEvent`, `addEventListener` answering a token, `removeEventListener`, `__deliver`):
 * every `emitEvent` is recorded in order, and the test delivers native events by name.
 */
import type { Page } from "playwright-core";

/** One message the page sent: the event id and its record. */
export interface SentMessage {
  readonly id: string;
  readonly record: Record<string, unknown>;
}

declare global {
  interface Window {
    __fakeBackendSent?: SentMessage[];
  }
}

/** Installs the fake bridge before the page's own scripts; call before `page.goto`. */
export async function installFakeBackend(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const sent: { id: string; record: Record<string, unknown> }[] = [];
    const listeners = new Map<string, Map<number, (record: unknown) => void>>();
    let nextToken = 1;
    window.__fakeBackendSent = sent;
    const backend = {
      emitEvent(id: string, record: unknown) {
        // A deep copy: the page may reuse the record after sending it.
        sent.push({ id: String(id), record: JSON.parse(JSON.stringify(record ?? null)) });
      },
      addEventListener(id: string, handler: (record: unknown) => void) {
        const key = String(id);
        if (!listeners.has(key)) listeners.set(key, new Map());
        const token = nextToken++;
        listeners.get(key)!.set(token, handler);
        return [key, token];
      },
      removeEventListener(token: unknown) {
        if (Array.isArray(token)) listeners.get(String(token[0]))?.delete(token[1] as number);
      },
      __deliver(id: string, record: unknown) {
        for (const handler of [...(listeners.get(String(id))?.values() ?? [])]) handler(record);
      },
    };
    (window as unknown as { __JUCE__: { backend: typeof backend } }).__JUCE__ = { backend };
  });
}

/** Every message the page has sent so far, in order. */
export function sentMessages(page: Page): Promise<SentMessage[]> {
  return page.evaluate(() => window.__fakeBackendSent ?? []);
}

/** The records of messages sent as `zkToNative` with the given `type`, in order. */
export async function sentOfType(page: Page, type: string): Promise<Record<string, unknown>[]> {
  return (await sentMessages(page))
    .filter((message) => message.id === "zkToNative" && message.record?.type === type)
    .map((message) => message.record);
}

/** Forgets what was sent so far. */
export function clearSent(page: Page): Promise<void> {
  return page.evaluate(() => {
    window.__fakeBackendSent?.splice(0);
  });
}

/** Delivers a native event (for example `zkFromNative`) to the page's listeners. */
export function deliverNative(page: Page, id: string, record: unknown): Promise<void> {
  return page.evaluate(
    ([eventId, eventRecord]) => {
      const backend = (
        window as unknown as { __JUCE__: { backend: { __deliver(i: string, r: unknown): void } } }
      ).__JUCE__.backend;
      backend.__deliver(eventId, eventRecord);
    },
    [id, record] as const,
  );
}

/**
 * Makes the fake bridge answer "dragPaths" with `paths` from inside the page, as the native side
 * does at once: the page waits only 1.5 s for that answer, less than a busy test machine may take
 * to poll for the request from outside.
 */
export async function answerDragPathsAtOnce(page: Page, paths: string[]): Promise<void> {
  await page.evaluate((list) => {
    type Backend = {
      emitEvent(id: string, record: unknown): void;
      __deliver(id: string, record: unknown): void;
    };
    const backend = (window as unknown as { __JUCE__: { backend: Backend } }).__JUCE__.backend;
    const emit = backend.emitEvent.bind(backend);
    backend.emitEvent = (id, record) => {
      emit(id, record);
      const request = record as { type?: unknown; id?: unknown };
      if (id === "zkToNative" && request?.type === "dragPaths")
        setTimeout(() => backend.__deliver("zkDragPaths", { id: request.id, paths: list }), 0);
    };
  }, paths);
}
