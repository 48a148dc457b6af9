/** Traditions: fills that come from somewhere. */
import { makeStep } from "../../render/fillSteps.ts";
import type { FillGenerator, FillSpec, FillStep } from "../../render/fillTypes.ts";
import type { VoiceBand } from "../../core/hit.ts";
import { kit } from "../generatorKit.ts";

/** Syncopated kicks, snare pickups rolling into the backbeats, ghosts between. */
const secondline: FillGenerator = (ctx) => {
  const { b, L, M } = kit(ctx);
  const steps: FillStep[] = [];
  [0, 1.5, 2.5].forEach((beat, a) =>
    steps.push(makeStep(beat * b, L(a % 2), 0.95, { voice: "low" })),
  );
  [1, 3].forEach((backbeat, a) => {
    for (let u = 0; u <= 2; u++) {
      const t = backbeat * b - ((3 - u) * b) / 8;
      steps.push(makeStep(t, M(u), 0.2 + 0.08 * u, { voice: "mid" }));
    }
    steps.push(makeStep(backbeat * b, M(a), 1, { voice: "mid" }));
  });
  [0.75, 1.75, 2.25, 3.5].forEach((beat, a) =>
    steps.push(makeStep(beat * b, M(a + 1), 0.22, { voice: "mid" })),
  );
  return steps;
};

/** Nothing on the one; kick and snare together on the fill's second beat. */
const onedrop: FillGenerator = (ctx) => {
  const { b, L, M, H } = kit(ctx);
  return [
    makeStep(0, H(0), 0.3, { voice: "high" }),
    makeStep(b / 2, H(1), 0.24, { voice: "high" }),
    makeStep(b, L(0), 1, { voice: "low" }),
    makeStep(b, M(0), 1, { voice: "mid" }),
    makeStep(1.5 * b, H(0), 0.28, { voice: "high" }),
    makeStep(1.75 * b, M(1), 0.3, { voice: "mid" }),
  ];
};

/** 16th positions of the telecoteco figure. */
const SAMBA_FIGURE = [0, 3, 4, 6, 7, 10, 11, 14];

/** Surdo on two and four, soft surdo on one and three, the figure on the bright voice. */
const samba: FillGenerator = (ctx) => {
  const { b, L, H } = kit(ctx);
  const n = b / 4;
  const steps: FillStep[] = [];
  [4, 12].forEach((position, u) =>
    steps.push(makeStep(position * n, L(u), 1, { voice: "low", rate: 0.94 })),
  );
  [0, 8].forEach((position, u) =>
    steps.push(makeStep(position * n, L(u + 1), 0.45, { voice: "low" })),
  );
  SAMBA_FIGURE.forEach((position, u) =>
    steps.push(makeStep(position * n, H(u % 3), position % 4 === 0 ? 0.8 : 0.5, { voice: "high" })),
  );
  return steps;
};

/** Buzzing snare 16ths with a second bounce, the backbeat over them, kicks on the beats. */
const train: FillGenerator = (ctx) => {
  const { b, L, M } = kit(ctx);
  const n = b / 4;
  const steps: FillStep[] = [];
  for (let a = 0; a <= 7; a++) {
    const backbeat = a % 4 === 2;
    steps.push(makeStep(a * n, M(a % 3), backbeat ? 1 : 0.26, { voice: "mid" }));
    if (!backbeat) steps.push(makeStep(a * n + 0.45 * n, M((a + 1) % 3), 0.16, { voice: "mid" }));
  }
  for (let a = 0; a <= 1; a++) steps.push(makeStep(a * b, L(0), 0.8, { voice: "low" }));
  return steps;
};

/** Kick and snare alternating 32nds, the hat locked to the snare. */
const blast: FillGenerator = (ctx) => {
  const { b, L, M, H } = kit(ctx);
  const a = b / 8;
  const steps: FillStep[] = [];
  for (let u = 0; u <= 15; u++) {
    const t = u * a;
    if (u % 2 === 1) {
      steps.push(makeStep(t, M(0), 0.92, { voice: "mid" }));
      steps.push(makeStep(t, H(0), 0.5, { voice: "high" }));
    } else {
      steps.push(makeStep(t, L(0), 0.95, { voice: "low" }));
    }
  }
  return steps;
};

/** The break's strokes: 16th position, voice, gain. */
const JUNGLE_STROKES: [number, VoiceBand, number][] = [
  [0, "low", 1],
  [4, "mid", 1],
  [6.5, "low", 0.85],
  [7, "low", 0.7],
  [11, "mid", 0.95],
  [14, "mid", 0.6],
];

/** Kick and snare dragged off the grid over a ghosted hat bed. */
const jungle: FillGenerator = (ctx) => {
  const { b, of, H } = kit(ctx);
  const o = b / 4;
  const steps = JUNGLE_STROKES.map(([position, voice, gain], p) =>
    makeStep(position * o, of(voice, p % 2), gain, { voice }),
  );
  for (let c = 0; c <= 14; c += 2) {
    steps.push(makeStep(c * o + o / 2, H(c % 3), 0.22, { voice: "high" }));
  }
  return steps;
};

export const traditionFills: FillSpec[] = [
  {
    id: "secondline",
    family: "tradition",
    label: "Second Line",
    beats: 4,
    color: "#3b8fe0",
    blurb: "New Orleans street beat — syncopated bass drum, rolling snare.",
    build: secondline,
  },
  {
    id: "onedrop",
    family: "tradition",
    label: "One Drop",
    beats: 2,
    color: "#6b7ae0",
    blurb: "Nothing on the one. Kick and snare crack together on three.",
    build: onedrop,
  },
  {
    id: "samba",
    family: "tradition",
    label: "Samba Break",
    beats: 4,
    color: "#9a6ae0",
    blurb: "Surdo on two and four under a telecoteco 16th figure.",
    build: samba,
  },
  {
    id: "train",
    family: "tradition",
    label: "Train Beat",
    beats: 2,
    color: "#c25ee0",
    blurb: "Buzzing 16ths on the snare with the backbeat riding over them.",
    build: train,
  },
  {
    id: "blast",
    family: "tradition",
    label: "Blast Beat",
    beats: 2,
    color: "#e05ec4",
    blurb: "Kick and snare alternating 32nds, hat locked to the snare.",
    build: blast,
  },
  {
    id: "jungle",
    family: "tradition",
    label: "Jungle Chop",
    beats: 4,
    color: "#e05e8f",
    blurb: "Break-style: snares dragged off the grid over a ghosted bed.",
    build: jungle,
  },
];
