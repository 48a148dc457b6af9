/**
 * Test stand-ins for the maker's API server and for the native side's resource proxy, both on
 * 127.0.0.1 and started and stopped inside a test.
 *
 * `startMakerStub` answers the three requests the library browser relies on ("/releases",
 * "/releases/<id>", "/assets/<id>/preview-audio") from a small catalogue, with switches for the
 * failures. `servePage` serves the built page and, like the native resource provider, forwards
 * "korvexapi/…" to the stub: the query is passed on ("?limit=200" added to a bare
 * "korvexapi/releases"), the body is answered whatever the stub's status, as "audio/mpeg" for
 * preview audio and "application/json" otherwise, and a stub that cannot be reached gives no
 * resource (the connection is dropped, so the page's fetch fails). Extra routes serve other
 * virtual paths ("capture.wav").
 */
import {
  createServer,
  request as httpRequest,
  type IncomingMessage,
  type Server,
  type ServerResponse,
} from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";
import { writeWav } from "../engine/export/wavWriter.ts";
import { syntheticLoop } from "../engine/testing/syntheticLoop.ts";
import { FEATURED_SLUGS, LAST_SLUGS } from "../app/korvex/korvexShelf.ts";

export const KORVEX_GENRE = "Loops and Samples";

/** A two-bar 100 BPM groove as a 16-bit stereo WAV: real audio for previews and loads. */
export function previewWav(bpm = 100): Uint8Array {
  return writeWav(syntheticLoop({ bpm, bars: 2, sampleRate: 44100 }).audio, 16);
}

/** Stand-in cover art: shapes in colours made from the slug (no text, so no fonts). */
export function coverArt(url: string): string {
  const slug = /\/art\/([^/.?]+)/.exec(url)?.[1] ?? "cover";
  let hash = 0;
  for (const c of slug) hash = (hash * 31 + c.charCodeAt(0)) >>> 0;
  const hue = hash % 360;
  const cx = 20 + (hash % 60);
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><rect width="100" height="100" fill="hsl(${hue} 45% 30%)"/><circle cx="${cx}" cy="38" r="22" fill="hsl(${(hue + 40) % 360} 60% 55%)"/><rect x="12" y="70" width="76" height="6" fill="rgba(0,0,0,.35)"/></svg>`;
}

function release(id: number, slug: string, title: string, extra: Record<string, unknown> = {}) {
  return {
    id,
    slug,
    title,
    artist: "Hollowmere Audio",
    genre: KORVEX_GENRE,
    artworkUrlSm: `https://cdn.korvex.example/art/${slug}.jpg?width=200&fit=cover`,
    ...extra,
  };
}

/**
 * The server's list, in the server's order. Shown, in the browser's order: the featured release
 * (listed last here), "Mesa Grooves", "Midimix Sessions", "Attic Breaks" (no artist), then the
 * two end-of-list releases (listed first here). Every other one is hidden by a rule.
 */
export const stubReleases = [
  release(110, LAST_SLUGS[1], "Old Tape Drums"),
  release(109, LAST_SLUGS[0], "Basement Kit Archive"),
  release(101, "mesa-grooves", "Mesa Grooves", { artist: "Ondine Varga" }),
  release(102, "trap-midi-kit", "Trap MIDI Kit"),
  release(103, "midimix-sessions", "Midimix Sessions"),
  release(104, "dust-ableton-pack", "Dust Ableton Pack"),
  release(105, "lower-genre", "Lower Case Genre", { genre: "loops and samples" }),
  release(106, "preset-bank", "Preset Bank", { genre: "Presets" }),
  release(107, "locked-grooves", "Locked Grooves Vol. 2"),
  release(108, "attic-breaks", "Attic Breaks", { artist: undefined }),
  release(111, "midi-lower", "grooves in midi"),
  release(112, "revival-tapes", "Soul Revival Tapes"),
  release(120, FEATURED_SLUGS[0], "Brass Knuckle Breaks", { artist: "Juniper Lowe" }),
];

/** Release ids whose details the stub serves; others answer 404. */
export const stubDetails: Record<string, unknown> = {
  "101": {
    id: 101,
    assets: [
      {
        id: 501,
        type: "audio",
        title: "Mesa Groove 100",
        filename: "mesa_groove_100.wav",
        bpm: 100,
        waveform: {
          peaks: Array.from({ length: 144 }, (_, i) => (i % 12 === 0 ? 1 : 0.2)),
          tone: Array.from({ length: 144 }, (_, i) => (i < 72 ? 0.1 : 0.9)),
        },
      },
      { id: 502, type: "audio", filename: "mesa_fill_b.wav" },
      { id: 503, type: "midi", title: "Mesa Groove MIDI", filename: "mesa.mid" },
      { id: 504, type: "audio", title: "Not Audio At All", filename: "broken.wav", bpm: 92 },
    ],
  },
  "103": { id: 103, assets: [{ id: 601, type: "image", filename: "cover.png" }] },
  "108": "<html><body>502 Bad Gateway</body></html>",
};

export interface MakerStub {
  readonly url: string;
  /** Every request path with its query, in order. */
  readonly requests: string[];
  /** "ok"; "error": 500 with an HTML page; "garbage": 200 with a body that is not a list. */
  releasesMode: "ok" | "error" | "garbage";
  close(): Promise<void>;
}

function listen(server: Server): Promise<string> {
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      resolve(`http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`);
    }),
  );
}

function closeServer(server: Server): Promise<void> {
  server.closeAllConnections();
  return new Promise((resolve) => server.close(() => resolve()));
}

export interface MakerStubOptions {
  /**
   * Serve the cover art too ("/art/<slug>.jpg"), with the releases' cover addresses pointing at
   * the stub, for a page whose requests nothing reroutes (the real program). Otherwise the covers
   * name the Korvex's own address and the browser tests answer them.
   */
  servesArt?: boolean;
}

/** The maker's API server over the stub catalogue. */
export async function startMakerStub(options: MakerStubOptions = {}): Promise<MakerStub> {
  const audio = previewWav();
  const requests: string[] = [];
  const server = createServer((req, res) => {
    const url = req.url ?? "/";
    requests.push(url);
    const path = url.split("?")[0];
    const json = (status: number, body: unknown) =>
      res.writeHead(status, { "content-type": "application/json" }).end(JSON.stringify(body));
    if (path === "/releases") {
      if (stub.releasesMode === "error")
        res.writeHead(500, { "content-type": "text/html" }).end("<h1>Internal error</h1>");
      else if (stub.releasesMode === "garbage") json(200, { message: "maintenance" });
      else
        json(200, {
          releases: options.servesArt
            ? stubReleases.map((r) => ({
                ...r,
                artworkUrlSm: r.artworkUrlSm.replace(/^https:\/\/[^/]+/, stub.url),
              }))
            : stubReleases,
        });
      return;
    }
    if (options.servesArt && path.startsWith("/art/")) {
      res.writeHead(200, { "content-type": "image/svg+xml" }).end(coverArt(path));
      return;
    }
    const details = /^\/releases\/([^/]+)$/.exec(path);
    if (details) {
      const body = stubDetails[details[1]];
      if (body === undefined) json(404, { error: "not found" });
      else if (typeof body === "string")
        res.writeHead(502, { "content-type": "text/html" }).end(body);
      else json(200, body);
      return;
    }
    const preview = /^\/assets\/(\d+)\/preview-audio$/.exec(path);
    if (preview) {
      if (preview[1] === "504")
        res.writeHead(200, { "content-type": "audio/mpeg" }).end("not audio");
      else res.writeHead(200, { "content-type": "audio/wav" }).end(audio);
      return;
    }
    json(404, { error: "not found" });
  });
  const url = await listen(server);
  const stub: MakerStub = {
    url,
    requests,
    releasesMode: "ok",
    close: () => closeServer(server),
  };
  return stub;
}

const mimeTypes: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".wav": "audio/wav",
  ".woff2": "font/woff2",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};

/** A virtual path's answer: status, content type and body. */
export type RouteAnswer = { status?: number; type: string; body: Uint8Array | string } | null;

export interface PageServer {
  readonly url: string;
  /** Every request path with its query, in order. */
  readonly requests: string[];
  close(): Promise<void>;
}

export interface PageServerOptions {
  /** The built page's folder. */
  readonly root: string;
  /** Base address "korvexapi/…" is forwarded to; a closed port makes every such request fail. */
  readonly apiUrl?: string;
  /** Answers for other virtual paths, by path without the leading "/". Null: no resource. */
  readonly routes?: Record<string, (query: string) => RouteAnswer>;
}

function forward(target: string, req: IncomingMessage): Promise<Buffer | null> {
  return new Promise((resolve) => {
    const outgoing = httpRequest(target, { method: "GET" }, (answer) => {
      const chunks: Buffer[] = [];
      answer.on("data", (chunk: Buffer) => chunks.push(chunk));
      answer.on("end", () => resolve(Buffer.concat(chunks)));
      answer.on("error", () => resolve(null));
    });
    outgoing.on("error", () => resolve(null));
    outgoing.setTimeout(8000, () => outgoing.destroy());
    req.on("close", () => undefined);
    outgoing.end();
  });
}

/** Serves the built page, the proxied "korvexapi/…" paths and the extra routes on one origin. */
export async function servePage(options: PageServerOptions): Promise<PageServer> {
  const requests: string[] = [];
  const answer = async (req: IncomingMessage, res: ServerResponse) => {
    const url = req.url ?? "/";
    requests.push(url);
    const [rawPath, ...rest] = url.split("?");
    const query = rest.join("?");
    const path = decodeURIComponent(rawPath).replace(/^\/+/, "") || "plugin.html";
    if (path.startsWith("korvexapi/")) {
      let target = `${options.apiUrl ?? "http://127.0.0.1:9"}/${path.slice("korvexapi/".length)}`;
      if (query) target += `?${query}`;
      else if (path === "korvexapi/releases") target += "?limit=200";
      const body = await forward(target, req);
      if (!body) {
        res.socket?.destroy();
        return;
      }
      res
        .writeHead(200, {
          "content-type": path.includes("preview-audio") ? "audio/mpeg" : "application/json",
        })
        .end(body);
      return;
    }
    const route = options.routes?.[path];
    if (route) {
      const answer = route(query);
      if (!answer) res.socket?.destroy();
      else res.writeHead(answer.status ?? 200, { "content-type": answer.type }).end(answer.body);
      return;
    }
    const file = join(options.root, normalize(path));
    if (!file.startsWith(options.root + sep)) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, {
        "content-type": mimeTypes[extname(file)] ?? "application/octet-stream",
      });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  };
  const server = createServer((req, res) => void answer(req, res));
  const url = await listen(server);
  return { url: `${url}/`, requests, close: () => closeServer(server) };
}
