import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { DescribeProgress } from "./describeProgress.ts";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

/** The value after each of `ticks` further 120 ms steps. */
function values(progress: DescribeProgress, ticks: number): number[] {
  return Array.from({ length: ticks }, () => {
    vi.advanceTimersByTime(120);
    return progress.value.peek();
  });
}

describe("the describe progress bar", () => {
  test("spec starts at 4 and closes 4.5 % of the distance to 78 every 120 ms", () => {
    const progress = new DescribeProgress();
    expect([progress.state.peek(), progress.value.peek()]).toEqual([null, 0]);
    progress.enter("spec");
    expect([progress.state.peek(), progress.value.peek()]).toEqual(["spec", 4]);
    vi.advanceTimersByTime(119);
    expect(progress.value.peek()).toBe(4);
    const expected = [4 + 74 * 0.045];
    expected.push(expected[0] + (78 - expected[0]) * 0.045);
    expect(values(progress, 2)).toEqual(expected.map((v) => expect.closeTo(v, 10)));
    // Long after: close to 78, never past it.
    vi.advanceTimersByTime(120 * 200);
    expect(progress.value.peek()).toBeGreaterThan(77.9);
    expect(progress.value.peek()).toBeLessThanOrEqual(78);
  });

  test("render starts at least at 78, keeps a higher value, and moves towards 96", () => {
    const progress = new DescribeProgress();
    progress.enter("spec");
    progress.enter("render");
    expect(progress.value.peek()).toBe(78);
    expect(values(progress, 1)[0]).toBeCloseTo(78 + 18 * 0.045, 10);
    const higher = new DescribeProgress();
    higher.value.value = 90; // as though the bar were already further on
    higher.enter("render");
    expect(higher.value.peek()).toBe(90);
  });

  test("never moves backwards while a state is set", () => {
    const progress = new DescribeProgress();
    progress.enter("spec");
    const seen = [progress.value.peek(), ...values(progress, 30)];
    progress.enter("render");
    seen.push(progress.value.peek(), ...values(progress, 30));
    for (let i = 1; i < seen.length; i++) expect(seen[i]).toBeGreaterThanOrEqual(seen[i - 1]);
  });

  test("done jumps to 100 and clears 700 ms later, back to 0", () => {
    const cleared: string[] = [];
    const progress = new DescribeProgress((after) => cleared.push(after));
    progress.enter("spec");
    progress.enter("render");
    progress.done();
    expect([progress.state.peek(), progress.value.peek()]).toEqual(["done", 100]);
    vi.advanceTimersByTime(699);
    expect(progress.state.peek()).toBe("done");
    expect(progress.value.peek()).toBe(100);
    vi.advanceTimersByTime(1);
    expect([progress.state.peek(), progress.value.peek()]).toEqual([null, 0]);
    expect(cleared).toEqual(["done"]);
    // No timer is left running.
    expect(vi.getTimerCount()).toBe(0);
  });

  test("clearing stops the bar at once", () => {
    const cleared: string[] = [];
    const progress = new DescribeProgress((after) => cleared.push(after));
    progress.enter("spec");
    vi.advanceTimersByTime(600);
    progress.clear();
    expect([progress.state.peek(), progress.value.peek()]).toEqual([null, 0]);
    expect(vi.getTimerCount()).toBe(0);
    progress.clear();
    expect(cleared).toEqual(["spec"]);
  });
});
