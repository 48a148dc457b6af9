/**
 * Scores the analysis engine on the development set built by make.sh (build/devset/):
 * onset precision/recall/F at ±50 and ±20 ms (one-to-one matching, nearest pairs first), voice F
 * per voice at ±50 ms, recall of ghost notes, flam grace notes and 32nd roll strokes, share of
 * snare-only strokes labelled "mid", tempo estimates within 4 % (and within 4 % of ×2, ×½, ×3,
 * ×⅓), and where the capture auto-loop starts. Each loop is analysed bar by bar at its true
 * tempo, as the main screen does. Prints breakdowns, then one summary line; then one line for the
 * page's starter loops, whose kits the set leaves out (their truth is placed again from their
 * written patterns). Kits in `HELD_OUT_KITS` are summed apart from the rest ("train").
 *
 * `--confusion` adds, per onset's true voices and notes, how often each list of voices was found.
 *
 * `--tempo` scores the tempo estimate only (quick).
 *
 * Run: page/node_modules/.bin/tsx scripts/devset/score.ts [--verbose] [--confusion] [--tempo] [--only=substring]
 * (DEVSET_DIR=<folder> scores a set written there.)
 */
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { readWav } from "../../page/engine/intake/wavReader.ts";
import {
  makeAudioData,
  type AudioData,
} from "../../page/engine/core/audioData.ts";
import { analyseBar } from "../../page/engine/analysis/detectHits.ts";
import { estimateTempo } from "../../page/engine/analysis/tempo.ts";
import { findLoopInCapture } from "../../page/engine/analysis/findLoopInCapture.ts";
import type { Hit, VoiceBand } from "../../page/engine/core/hit.ts";
import type { TruthFile, TruthStroke } from "./make.ts";
import { STARTER_PATTERNS } from "../starters/patterns.ts";
import { placeNotes } from "../starters/renderLoop.ts";

const DIR =
  process.env.DEVSET_DIR ?? join(import.meta.dirname, "../../build/devset");
const STARTERS = join(import.meta.dirname, "../../page/assets/starters");
const VOICES: VoiceBand[] = ["low", "mid", "high"];
/** Strokes closer than this are one onset (a kick and a hat struck together). */
const SAME_ONSET_SEC = 0.005;
/**
 * The starters are played with a human feel: strokes written on one step land up to about 25 ms
 * apart, and are one onset. (Their closest written steps are a sixteenth at 164 BPM, 91 ms.)
 */
const STARTER_SAME_ONSET_SEC = 0.025;
/**
 * Kits whose figures are printed apart as "held-out": changes are judged on the other kits
 * ("train") and must not lose here, so a gain that only fits the kits tuned on shows.
 */
const HELD_OUT_KITS = new Set(["freepats", "spelec"]);
const SPECIAL_TAGS = ["ghost", "flam-grace", "roll32", "quiet-hat"];
/**
 * A quiet hat this soon after an open hat is struck under its ring (a closed hat of velocity 40
 * after an open one of 80 lies about 12 dB under it): scored apart as well.
 */
const OPEN_HAT_RING_SEC = 0.3;

const args = process.argv.slice(2);
const verbose = args.includes("--verbose");
const only = args.find((a) => a.startsWith("--only="))?.slice(7);
const confusion = args.includes("--confusion");
/** Tempo figures only (no bar analysis): quick. */
const tempoOnly = args.includes("--tempo");
/** The starters' line only (quick). */
const startersOnly = args.includes("--starters");

interface Onset {
  time: number;
  strokes: TruthStroke[];
}

/** Pairs of (truth index, found index) within `tol` seconds, one-to-one, nearest pairs first. */
function matchTimes(
  truth: number[],
  found: number[],
  tol: number,
): Map<number, number> {
  const pairs: [number, number, number][] = [];
  let lo = 0;
  for (let i = 0; i < truth.length; i++) {
    while (lo < found.length && found[lo] < truth[i] - tol) lo++;
    for (let j = lo; j < found.length && found[j] <= truth[i] + tol; j++) {
      pairs.push([Math.abs(found[j] - truth[i]), i, j]);
    }
  }
  pairs.sort((a, b) => a[0] - b[0]);
  const byTruth = new Map<number, number>();
  const usedFound = new Set<number>();
  for (const [, i, j] of pairs) {
    if (byTruth.has(i) || usedFound.has(j)) continue;
    byTruth.set(i, j);
    usedFound.add(j);
  }
  return byTruth;
}

function onsetsOf(
  strokes: TruthStroke[],
  sameOnsetSec = SAME_ONSET_SEC,
): Onset[] {
  const out: Onset[] = [];
  for (const s of strokes) {
    const last = out[out.length - 1];
    if (last && s.time - last.time <= sameOnsetSec) last.strokes.push(s);
    else out.push({ time: s.time, strokes: [s] });
  }
  return out;
}

function slice(audio: AudioData, fromSec: number, toSec: number): AudioData {
  const rate = audio.sampleRate;
  const from = Math.floor(fromSec * rate);
  const to = Math.max(
    from + 1,
    Math.min(audio.length, Math.ceil(toSec * rate)),
  );
  const chans = Array.from({ length: audio.numberOfChannels }, (_, c) =>
    audio.getChannelData(c).slice(from, to),
  );
  return makeAudioData(chans, rate);
}

/** Hits of every bar, analysed bar by bar at the true tempo, in loop time. */
function barHits(audio: AudioData, bpm: number, bars: number): Hit[] {
  const barSec = 240 / bpm;
  const hits: Hit[] = [];
  for (let b = 0; b < bars; b++) {
    const bar = slice(audio, b * barSec, (b + 1) * barSec);
    for (const h of analyseBar(bar, bpm).onsets)
      hits.push({ ...h, time: h.time + b * barSec });
  }
  return hits;
}

class Count {
  tp = 0;
  truth = 0;
  found = 0;
  add(tp: number, truth: number, found: number) {
    this.tp += tp;
    this.truth += truth;
    this.found += found;
  }
  get p() {
    return this.found ? this.tp / this.found : 1;
  }
  get r() {
    return this.truth ? this.tp / this.truth : 1;
  }
  get f() {
    return this.p + this.r > 0 ? (2 * this.p * this.r) / (this.p + this.r) : 0;
  }
}

class Ratio {
  hit = 0;
  all = 0;
  add(ok: boolean) {
    this.all++;
    if (ok) this.hit++;
  }
  get value() {
    return this.all ? this.hit / this.all : NaN;
  }
}

const f3 = (x: number) => x.toFixed(3);

/** Every figure of one group of loops (the whole set, or one kit). */
class Stats {
  loops = 0;
  on50 = new Count();
  on20 = new Count();
  voice = Object.fromEntries(VOICES.map((v) => [v, new Count()])) as Record<
    VoiceBand,
    Count
  >;
  special = Object.fromEntries(SPECIAL_TAGS.map((t) => [t, new Ratio()]));
  snareMid = new Ratio();
  /** Quiet hats not struck while an open hat still rings (within `OPEN_HAT_RING_SEC` after it). */
  quietHatClear = new Ratio();
  tempoExact = new Ratio();
  tempoRelated = new Ratio();
  line(name: string) {
    return [
      `${name} ${this.loops}`,
      `onset P/R/F@50 ${f3(this.on50.p)}/${f3(this.on50.r)}/${f3(this.on50.f)}`,
      `F@20 ${f3(this.on20.f)}`,
      `voiceF low/mid/high ${VOICES.map((v) => f3(this.voice[v].f)).join("/")}`,
      `recall ghost/flam/roll32/quiet-hat ${SPECIAL_TAGS.map((t) => f3(this.special[t].value)).join("/")}`,
      `quiet-hat clear of an open hat ${f3(this.quietHatClear.value)}`,
      `snare-only mid ${f3(this.snareMid.value)}`,
      `tempo 4% ${f3(this.tempoExact.value)} related ${f3(this.tempoRelated.value)}`,
    ].join(" | ");
  }
}

/** Adds each voice's matches at ±50 ms (true onsets sounding it against hits given it). */
function addVoiceCounts(
  onsets: Onset[],
  hits: Hit[],
  voice: Record<VoiceBand, Count>,
) {
  for (const v of VOICES) {
    const truthV = onsets
      .filter((o) => o.strokes.some((s) => s.voice === v))
      .map((o) => o.time);
    const foundV = hits.filter((h) => h.voices.includes(v)).map((h) => h.time);
    voice[v].add(
      matchTimes(truthV, foundV, 0.05).size,
      truthV.length,
      foundV.length,
    );
  }
}

/** Lists the hits matching no true onset, with the written strokes within 0.2 s of each. */
function printFalseHits(
  hits: Hit[],
  m50: Map<number, number>,
  strokes: TruthStroke[],
  name: (s: TruthStroke) => string,
) {
  const matched = new Set(m50.values());
  hits.forEach((h, j) => {
    if (matched.has(j)) return;
    const near = strokes
      .filter((s) => Math.abs(s.time - h.time) < 0.2)
      .map((s) => `${name(s)}@${(s.time - h.time).toFixed(3)}`);
    console.log(
      `  false hit ${h.time.toFixed(3)} s ${h.origin} ${h.voices.join("+")} near ${near.join(" ")}`,
    );
  });
}

/** The starter loops' kit voices by the voice they sound in. */
const STARTER_VOICE: Record<string, VoiceBand> = {
  kick: "low",
  kickShort: "low",
  sub: "low",
  snare: "mid",
  clap: "mid",
  rim: "mid",
  tomLo: "mid",
  tomHi: "mid",
  cowbell: "mid",
  hat: "high",
  pedal: "high",
  hatOpen: "high",
  crash: "high",
  shaker: "high",
};

/**
 * The fair check: the page's starter loops (other kits than the set's), with the truth placed
 * again from their written patterns. One summary line.
 */
function scoreStarters() {
  const stats = new Stats();
  const table = new Confusion();
  for (const pattern of STARTER_PATTERNS) {
    if (only && !pattern.file.includes(only)) continue;
    const bytes = readFileSync(join(STARTERS, pattern.file));
    const audio = readWav(new Uint8Array(bytes));
    if (!audio) throw new Error(`unreadable ${pattern.file}`);
    const strokes: TruthStroke[] = placeNotes(pattern, audio.length).map(
      (note) => ({
        time: note.at / audio.sampleRate,
        note: 0,
        voice: STARTER_VOICE[note.voice],
        velocity: Math.round(127 * note.velocity),
        // Ghost and whisper marks (written 0.36 and 0.22) tagged apart.
        tag: note.velocity < 0.45 ? `${note.voice} soft` : note.voice,
        snareOnly: false,
      }),
    );
    const onsets = onsetsOf(strokes, STARTER_SAME_ONSET_SEC);
    const file = new Stats();
    const { tempo, hits, m50 } = scoreLoop(
      [stats, file],
      audio,
      pattern.bpm,
      pattern.bars,
      onsets,
    );
    table.add(onsets, hits, m50, (s) => s.tag);
    if (verbose) {
      console.log(`${pattern.file}: tempo ${tempo} (true ${pattern.bpm})`);
      console.log(file.line(`  ${pattern.file}`));
      printFalseHits(hits, m50, strokes, (s) => s.tag);
    }
  }
  if (confusion) table.print("starter ");
  console.log(stats.line("starters"));
}

/**
 * Adds one loop's figures to each of `groups` (analysed once): tempo, onsets at ±50 and ±20 ms, voices, and the recall of
 * tagged strokes. Returns the tempo estimate and the hits with their matches at ±50 ms.
 */
function scoreLoop(
  groups: Stats | Stats[],
  audio: AudioData,
  bpm: number,
  bars: number,
  onsets: Onset[],
) {
  const all = Array.isArray(groups) ? groups : [groups];
  const tempo = estimateTempo(audio);
  const near = (t: number | null, target: number) =>
    t !== null && Math.abs(t - target) <= 0.04 * target;
  for (const stats of all) {
    stats.loops++;
    stats.tempoExact.add(near(tempo, bpm));
    stats.tempoRelated.add(
      [1, 2, 0.5, 3, 1 / 3].some((k) => near(tempo, bpm * k)),
    );
  }
  if (tempoOnly) return { tempo, hits: [], m50: new Map<number, number>() };
  const hits = barHits(audio, bpm, bars);
  const hitTimes = hits.map((h) => h.time);
  const truthTimes = onsets.map((o) => o.time);
  const m50 = matchTimes(truthTimes, hitTimes, 0.05);
  const m20 = matchTimes(truthTimes, hitTimes, 0.02);
  const openHats = onsets
    .filter((o) => o.strokes.some((s) => s.tag === "open-hat"))
    .map((o) => o.time);
  const underRing = (t: number) =>
    openHats.some((h) => t > h && t - h <= OPEN_HAT_RING_SEC);
  for (const stats of all) {
    stats.on50.add(m50.size, onsets.length, hits.length);
    stats.on20.add(m20.size, onsets.length, hits.length);
    addVoiceCounts(onsets, hits, stats.voice);
    onsets.forEach((o, i) => {
      const found = m50.has(i) ? hits[m50.get(i)!] : undefined;
      for (const s of o.strokes) {
        if (stats.special[s.tag]) stats.special[s.tag].add(!!found);
        if (s.tag === "quiet-hat" && !underRing(o.time))
          stats.quietHatClear.add(!!found);
        if (s.snareOnly)
          stats.snareMid.add(!!found && found.voices.includes("mid"));
      }
    });
  }
  return { tempo, hits, m50 };
}

/**
 * Per onset's true voices and notes: counts of the voice lists found ("missed" when unmatched).
 */
class Confusion {
  rows = new Map<string, Map<string, number>>();
  add(
    onsets: Onset[],
    hits: Hit[],
    m50: Map<number, number>,
    name: (s: TruthStroke) => string,
    prefix = "",
  ) {
    onsets.forEach((o, i) => {
      const found = m50.has(i) ? hits[m50.get(i)!] : undefined;
      const truthVoices = VOICES.filter((v) =>
        o.strokes.some((s) => s.voice === v),
      );
      const notes = [...new Set(o.strokes.map(name))].sort().join("+");
      const key = `${prefix}${truthVoices.join("+")} (${notes})`;
      const row = this.rows.get(key) ?? this.rows.set(key, new Map()).get(key)!;
      const got = found ? found.voices.join("+") || "none" : "missed";
      row.set(got, (row.get(got) ?? 0) + 1);
    });
    // Hits matching no true onset, by the voices they were given.
    const matched = new Set(m50.values());
    const key = `${prefix}false hits`;
    hits.forEach((h, j) => {
      if (matched.has(j)) return;
      const row = this.rows.get(key) ?? this.rows.set(key, new Map()).get(key)!;
      const got = h.voices.join("+") || "none";
      row.set(got, (row.get(got) ?? 0) + 1);
    });
  }
  print(prefix = "") {
    for (const [note, row] of [...this.rows].sort((a, b) =>
      a[0].localeCompare(b[0]),
    )) {
      const total = [...row.values()].reduce((a, b) => a + b, 0);
      const parts = [...row]
        .sort((a, b) => b[1] - a[1])
        .map(([k, c]) => `${k} ${((100 * c) / total).toFixed(0)}%`);
      console.log(`${prefix}${note} ×${total}: ${parts.join(", ")}`);
    }
  }
}

function main() {
  const index: TruthFile[] = JSON.parse(
    readFileSync(join(DIR, "index.json"), "utf8"),
  );
  const files = index.filter((f) => !only || f.file.includes(only));
  const all = new Stats();
  const train = new Stats();
  const heldOut = new Stats();
  const kits = new Map<string, Stats>();
  const captureStart = new Ratio();
  const captureBars: Record<string, number> = {};
  const groups = new Map<string, Count>();
  const table = new Confusion();
  const group = (key: string) =>
    groups.get(key) ?? groups.set(key, new Count()).get(key)!;

  for (const file of files) {
    const audio = readWav(new Uint8Array(readFileSync(join(DIR, file.file))));
    if (!audio) throw new Error(`unreadable ${file.file}`);
    if (file.kind === "capture") {
      const loop = findLoopInCapture(audio, file.bpm);
      const ok = !!loop && Math.abs(loop.startSec - file.downbeatSec) <= 0.03;
      captureStart.add(ok);
      const key = loop ? String(loop.bars) : "none";
      captureBars[key] = (captureBars[key] ?? 0) + 1;
      if (verbose) {
        console.log(
          `capture ${file.file}: true ${file.downbeatSec}s, found ${loop ? `${loop.startSec.toFixed(3)}s ${loop.bars} bars` : "none"}`,
        );
      }
      continue;
    }

    const onsets = onsetsOf(file.strokes);
    const kit =
      kits.get(file.kit) ?? kits.set(file.kit, new Stats()).get(file.kit)!;
    const { tempo, hits, m50 } = scoreLoop(
      [all, kit, HELD_OUT_KITS.has(file.kit) ? heldOut : train],
      audio,
      file.bpm,
      file.bars,
      onsets,
    );
    for (const key of [
      `rate ${file.rate}`,
      `level ${file.level}`,
      `bars ${file.bars}`,
      `pattern ${file.pattern}`,
    ]) {
      group(key).add(m50.size, onsets.length, hits.length);
    }

    table.add(
      onsets,
      hits,
      m50,
      (s) => s.note + (s.tag ? ` ${s.tag}` : ""),
      HELD_OUT_KITS.has(file.kit) ? "held-out " : "",
    );
    if (verbose) {
      console.log(
        `${file.file}: tempo ${tempo} (true ${file.bpm}, ${file.bars} bars), onsets ${m50.size}/${onsets.length} found ${hits.length}`,
      );
      printFalseHits(
        hits,
        m50,
        file.strokes,
        (s) => `${s.note}${s.tag ? ` ${s.tag}` : ""}`,
      );
    }
  }

  for (const [key, c] of [...groups].sort()) {
    console.log(`${key.padEnd(24)} P ${f3(c.p)} R ${f3(c.r)} F ${f3(c.f)}`);
  }
  for (const v of VOICES) {
    const c = all.voice[v];
    console.log(`voice ${v.padEnd(18)} P ${f3(c.p)} R ${f3(c.r)} F ${f3(c.f)}`);
  }
  console.log(`capture bars: ${JSON.stringify(captureBars)}`);
  if (confusion) table.print();
  for (const [name, stats] of [...kits].sort())
    console.log(stats.line(`kit ${name}`));
  console.log(train.line("train"));
  console.log(heldOut.line("held-out"));
  console.log(
    `${all.line("loops")} | capture start ${captureStart.hit}/${captureStart.all}`,
  );
}

if (!startersOnly) main();
scoreStarters();
