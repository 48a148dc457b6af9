/**
 * The prelude of the browser tests that drive the built page: before the file's tests, the page
 * is served from a local static server and Debian's Chromium is launched; after them both are
 * closed. A file registers it once at the top and receives the browser and the page's address.
 */
import { afterAll, beforeAll } from "vitest";
import type { Browser } from "playwright-core";
import type { Server } from "node:http";
import { launchChromium } from "./chromium.ts";
import { pageDist } from "./pageDist.ts";
import { serveFolder } from "./staticServer.ts";

export interface PageBrowser {
  readonly browser: Browser;
  /** The served folder's address, ending in "/". */
  readonly baseUrl: string;
}

export interface PageBrowserOptions {
  /** The folder to serve, read when the file's tests start; the built page by default. */
  readonly root?: () => string;
}

/**
 * Registers the file's `beforeAll` and `afterAll`; `ready` receives the browser and address
 * once both are up (hooks of the file registered before this call run before it).
 */
export function servePageToBrowser(
  ready: (env: PageBrowser) => void,
  options: PageBrowserOptions = {},
): void {
  let browser: Browser | undefined;
  let server: Server | undefined;
  beforeAll(async () => {
    const served = await serveFolder(options.root?.() ?? pageDist);
    server = served.server;
    browser = await launchChromium();
    ready({ browser, baseUrl: served.url });
  });
  afterAll(async () => {
    await browser?.close();
    server?.close();
  });
}
