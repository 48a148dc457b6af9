/**
 * A stand-in for the maker's fill service on 127.0.0.1, started and stopped inside a test, and
 * the routing that brings the page's describe requests to it.
 *
 * The page sends its describe request straight to the API server built into it (a placeholder
 * address unless the build names a real one). Playwright's request routing catches every request
 * whose path is "/plugin/fill-generate", whatever its host, and answers it with what the stub
 * answers (the page's origin allowed, as the real service's CORS answer would); the product build
 * carries no test hook and no test address. Every other request that would leave 127.0.0.1 is
 * refused, so nothing in these tests reaches the network. A stub in "refused" mode forwards to a
 * port nobody listens on, and the page sees the refused connection.
 */
import { createServer, type Server } from "node:http";
import type { Page, Route } from "playwright-core";

export const FILL_PATH = "/plugin/fill-generate";

/** What the stub answers next. */
export type FillServiceMode =
  /** 200 with a spec that has steps. */
  | "steps"
  /** 200 with a spec whose steps list is empty. */
  | "noSteps"
  | "rateLimited"
  /** 500 with `requested: true`. */
  | "requested"
  /** 500 without `requested`. */
  | "refused"
  /** 200 with an HTML page. */
  | "notJson"
  /** Nobody listens: the connection is refused. */
  | "closed";

/** One request the stub received. */
export interface FillRequest {
  readonly method: string;
  readonly contentType: string | undefined;
  readonly body: unknown;
}

export interface FillServiceStub {
  readonly url: string;
  /** Where "closed" mode sends requests: a port nobody listens on. */
  readonly refusedUrl: string;
  mode: FillServiceMode;
  /** Milliseconds the stub waits before answering (so a test sees the "spec" stage). */
  delayMs: number;
  readonly requests: FillRequest[];
  close(): Promise<void>;
}

/** The spec the stub sends in "steps" mode. */
export const STUB_SPEC = {
  label: "Stub Tom Cascade",
  blurb: "Four toms falling down the kit, built by the stub.",
  beats: 2,
  steps: [
    { at: 0, voice: "mid", gain: 0.9, rate: 1.2 },
    { at: 0.5, voice: "mid", gain: 0.8, rate: 1 },
    { at: 1, voice: "low", gain: 0.85, rate: 0.8 },
    { at: 1.5, voice: "low", gain: 1, rate: 0.7 },
    { at: 1.75, voice: "high", gain: 0.6 },
  ],
};

function listen(server: Server): Promise<number> {
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      resolve(typeof address === "object" && address ? address.port : 0);
    }),
  );
}

/** A port on 127.0.0.1 that was free a moment ago and has nobody listening now. */
async function closedPort(): Promise<number> {
  const server = createServer();
  const port = await listen(server);
  await new Promise<void>((resolve) => server.close(() => resolve()));
  return port;
}

export async function startFillServiceStub(): Promise<FillServiceStub> {
  const requests: FillRequest[] = [];
  const server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (chunk: Buffer) => chunks.push(chunk));
    req.on("end", () => {
      const text = Buffer.concat(chunks).toString("utf8");
      let body: unknown = text;
      try {
        body = JSON.parse(text);
      } catch {
        // kept as text
      }
      requests.push({ method: req.method ?? "", contentType: req.headers["content-type"], body });
      const json = (status: number, value: unknown) =>
        res.writeHead(status, { "content-type": "application/json" }).end(JSON.stringify(value));
      setTimeout(() => {
        if (req.url !== FILL_PATH) json(404, { error: "not found" });
        else if (stub.mode === "steps") json(200, { spec: STUB_SPEC });
        else if (stub.mode === "noSteps") json(200, { spec: { label: "Empty", steps: [] } });
        else if (stub.mode === "rateLimited") json(429, { error: "slow down" });
        else if (stub.mode === "requested") json(500, { error: "busy", requested: true });
        else if (stub.mode === "refused") json(500, { error: "no" });
        else res.writeHead(200, { "content-type": "text/html" }).end("<h1>Maintenance</h1>");
      }, stub.delayMs);
    });
  });
  const port = await listen(server);
  const stub: FillServiceStub = {
    url: `http://127.0.0.1:${port}`,
    refusedUrl: `http://127.0.0.1:${await closedPort()}`,
    mode: "steps",
    delayMs: 0,
    requests,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
  return stub;
}

/** Answers a caught describe request with the stub's answer, or refuses it as the stub does. */
async function forward(route: Route, stub: FillServiceStub): Promise<void> {
  const request = route.request();
  const target = stub.mode === "closed" ? stub.refusedUrl : stub.url;
  let answer: Response;
  try {
    answer = await fetch(`${target}${FILL_PATH}`, {
      method: request.method(),
      headers: { "content-type": request.headers()["content-type"] ?? "" },
      body: request.postData() ?? undefined,
    });
  } catch {
    await route.abort("connectionrefused");
    return;
  }
  const origin = request.headers().origin ?? "*";
  await route.fulfill({
    status: answer.status,
    headers: {
      "content-type": answer.headers.get("content-type") ?? "text/plain",
      "access-control-allow-origin": origin,
    },
    body: Buffer.from(await answer.arrayBuffer()),
  });
}

/**
 * Routes the page's describe requests to the stub and refuses every other request that would
 * leave 127.0.0.1. Call before `page.goto`.
 */
export async function routeToStub(page: Page, stub: FillServiceStub): Promise<void> {
  await page.route(
    (url) => url.hostname !== "127.0.0.1",
    (route) => route.abort("addressunreachable"),
  );
  // Registered last, so tried first.
  await page.route(
    (url) => url.pathname === FILL_PATH,
    (route) => forward(route, stub),
  );
}
