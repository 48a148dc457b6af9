import { expect, test } from "vitest";
import { seededRandom } from "../testing/syntheticLoop.ts";
import { makeAudioData, zeroNonFinite } from "./audioData.ts";

const SPECIAL = [NaN, Infinity, -Infinity, -0, 0, 3.4e38, -3.4e38, 1e-45];

test.each([1, 2, 3])(
  "seed %i: zeroNonFinite sets NaN and ±∞ to 0 and keeps every finite sample",
  (seed) => {
    const random = seededRandom(seed);
    for (let k = 0; k < 100; k++) {
      const frames = Math.floor(random() * 300);
      const channels = Array.from({ length: 1 + Math.floor(random() * 6) }, () =>
        Float32Array.from({ length: frames }, () =>
          random() < 0.2 ? SPECIAL[Math.floor(random() * SPECIAL.length)] : random() * 4 - 2,
        ),
      );
      const before = channels.map((data) => data.slice());
      const audio = makeAudioData(channels, 48000);
      expect(zeroNonFinite(audio)).toBe(audio);
      before.forEach((data, c) => {
        const expected = data.map((v) => (Number.isFinite(v) ? v : 0));
        // Object.is per sample: −0 stays −0.
        expect(Array.from(audio.getChannelData(c))).toEqual(Array.from(expected));
      });
    }
  },
);
