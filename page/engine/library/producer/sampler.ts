/** Sampler: pads, chops and note repeat. */
import { loudest, makeStep, upTo } from "../../render/fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep } from "../../render/fillTypes.ts";
import { countFitting, isBefore, kit } from "../generatorKit.ts";

/** Note-repeat divisions per beat, beat by beat. */
const REPEAT_DIVISIONS = [2, 4, 6, 8];

/** The loudest slice held on a pad, the repeat rate changing every beat. */
const noterepeat: FillGenerator = (ctx) => {
  const { b } = kit(ctx);
  const s = loudest(ctx.slices);
  const steps: FillStep[] = [];
  REPEAT_DIVISIONS.forEach((n, o) => {
    const a = b / n;
    for (let u = 0; u < n; u++) {
      steps.push(makeStep(o * b + u * a, upTo(s, 0.95 * a), u === 0 ? 0.95 : 0.6 + 0.08 * o));
    }
  });
  return steps;
};

/** Which 16th of each group of four a staircase step plays. */
const STAIRCASE_OFFSETS = [0, 1, 2, 1];

/** 16ths of the fill, three forward and one back in every group of four. */
const staircase: FillGenerator = (ctx) => {
  const { b, S, raw } = kit(ctx);
  const e = b / 4;
  const count = countFitting(S, e);
  return Array.from({ length: count }, (_, u) => {
    const c = Math.floor(u / 4) * 4 + STAIRCASE_OFFSETS[u % 4];
    return makeStep(u * e, raw(Math.min(c, count - 1) * e, 0.98 * e), u % 4 === 3 ? 0.78 : 1);
  });
};

/** The fill's 16ths, each off-16th moved to the last triplet of its 8th. */
const swingchop: FillGenerator = (ctx) => {
  const { b, S, raw } = kit(ctx);
  const e = b / 4;
  const count = countFitting(S, e);
  return Array.from({ length: count }, (_, a) => {
    const odd = a % 2 === 1;
    const at = Math.floor(a / 2) * 2 * e + (odd ? (4 * e) / 3 : 0);
    return makeStep(at, raw(a * e, 1.2 * e), odd ? 0.7 : 0.95);
  });
};

/** The fill's 16ths in place, every other one reversed. */
const pingpong: FillGenerator = (ctx) => {
  const { b, S, raw } = kit(ctx);
  const e = b / 4;
  const count = countFitting(S, e);
  return Array.from({ length: count }, (_, a) => {
    const odd = a % 2 === 1;
    return makeStep(a * e, raw(a * e, 0.98 * e), odd ? 0.85 : 1, { reverse: odd });
  });
};

/** Seven onsets spread evenly over sixteen 16ths. */
const EUCLID_POSITIONS = [0, 2, 4, 7, 9, 11, 14];

const euclid: FillGenerator = (ctx) => {
  const { b, S, raw } = kit(ctx);
  const e = b / 4;
  return EUCLID_POSITIONS.filter((position) => isBefore(position * e, S)).map((position, o) =>
    makeStep(position * e, raw(position * e, 1.6 * e), o % 3 === 0 ? 1 : 0.75),
  );
};

/** Shortest gate of a truncated 16th, seconds. */
const TRUNCATE_MIN_SEC = 0.006;

/** The fill's 16ths in place, each gated shorter, down to a tenth of a 16th. */
const truncate: FillGenerator = (ctx) => {
  const { b, S, raw } = kit(ctx);
  const e = b / 4;
  const count = countFitting(S, e);
  return Array.from({ length: count }, (_, a) => {
    const u = a / Math.max(1, count - 1);
    return makeStep(a * e, raw(a * e, Math.max(TRUNCATE_MIN_SEC, e * (1 - 0.9 * u))), 1);
  });
};

export const samplerFills: FillSpec[] = [
  {
    id: "noterepeat",
    family: "sampler",
    label: "Note Repeat",
    beats: 4,
    color: "#3bd6e0",
    blurb: "One pad held down, the division changing every beat.",
    build: noterepeat,
  },
  {
    id: "staircase",
    family: "sampler",
    label: "Staircase",
    beats: 4,
    color: "#3bb8e0",
    blurb: "Three 16ths forward, one back — climbs the bar with a hitch.",
    build: staircase,
  },
  {
    id: "swingchop",
    family: "sampler",
    label: "Swung Chop",
    beats: 2,
    color: "#3b9ae0",
    blurb: "The bar chopped to 16ths and re-timed with hard swing.",
    build: swingchop,
  },
  {
    id: "pingpong",
    family: "sampler",
    label: "Ping-Pong",
    beats: 2,
    color: "#4b7ce0",
    blurb: "Every other 16th of the bar plays backwards.",
    build: pingpong,
  },
  {
    id: "euclid",
    family: "sampler",
    label: "Euclid Gate",
    beats: 4,
    color: "#5f6ce0",
    blurb: "Seven gates spread as evenly as sixteen steps allow.",
    build: euclid,
  },
  {
    id: "truncate",
    family: "sampler",
    label: "Truncate",
    beats: 2,
    color: "#7a60e0",
    blurb: "Steady 16ths, each one gated shorter than the last.",
    build: truncate,
  },
];
