import { expect, test } from "vitest";
import { changedColumns, drawPhrase, drawPhraseColumns, type PhrasePicture } from "./drawPhrase.ts";

/** A 2D context that records its drawing calls (with the alpha and colour in force). */
function recorder() {
  const calls: string[] = [];
  const ctx = {
    globalAlpha: 1,
    fillStyle: "",
    clearRect: (...a: number[]) => calls.push(`clear ${a.join(" ")}`),
    fillRect: (...a: number[]) =>
      calls.push(
        `fill ${a.map((v) => v.toFixed(3)).join(" ")} ${ctx.fillStyle} ${ctx.globalAlpha}`,
      ),
    save: () => calls.push("save"),
    restore: () => calls.push("restore"),
    beginPath: () => undefined,
    rect: (...a: number[]) => calls.push(`clip ${a.join(" ")}`),
    clip: () => undefined,
  };
  return { ctx: ctx as unknown as CanvasRenderingContext2D, calls };
}

const levels = [1, 1, 1, 0.5, 1, 1, 1, 1];
const picture: PhrasePicture = {
  wave: {
    peaks: [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8],
    tone: [0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7],
  },
  fillFrom: 0.5,
  dividers: [0.5],
  hits: [{ x: 0.45, height: 0.3, voice: "low" }],
  levelAt: (c) => levels[c],
};

test("a changed column is cleared and drawn again inside its own strip only", () => {
  const { ctx, calls } = recorder();
  drawPhraseColumns(ctx, 80, 40, picture, "#fff", [3]);
  expect(calls.filter((c) => c.startsWith("clear") || c.startsWith("clip"))).toEqual([
    "clip 30 0 10 40",
    "clear 30 0 10 40",
  ]);
  expect([calls[0], calls.at(-1)]).toEqual(["save", "restore"]);
  // Its bar is the one a whole drawing makes at that level.
  const whole = recorder();
  drawPhrase(whole.ctx, 80, 40, picture, "#fff");
  // Column 3's bar starts at 30 + (10 − 6.2) / 2 = 31.9.
  const bar = (list: string[]) => list.filter((c) => c.startsWith("fill 31.900 "));
  expect(bar(calls)).toHaveLength(1);
  expect(bar(calls)).toEqual(bar(whole.calls));
  // The divider and the hit crossing the strip are painted again over it (clipped to it).
  expect(calls.filter((c) => c.includes("#fff"))).toHaveLength(1);
  expect(calls.filter((c) => c.endsWith(" 0.9"))).toHaveLength(1);
});

test.each([
  { before: [1, 1, 1], after: [1, 1, 1], changed: [] },
  { before: [1, 1, 1], after: [1, 0.5, 1], changed: [1] },
  { before: [0.2, 1, 1], after: [1, 1, 0.3], changed: [0, 2] },
])("changed columns of $before → $after", ({ before, after, changed }) => {
  expect(changedColumns(Float64Array.from(before), Float64Array.from(after))).toEqual(changed);
});
