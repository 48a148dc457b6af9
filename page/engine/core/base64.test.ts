import { expect, test } from "vitest";
import { base64ToBytes, bytesToBase64 } from "./base64.ts";

/** Bytes of a fixed pseudo-random pattern covering every byte value. */
function pattern(length: number): Uint8Array {
  const bytes = new Uint8Array(length);
  let x = 12345;
  for (let i = 0; i < length; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    bytes[i] = x >>> 24;
  }
  return bytes;
}

test.each([0, 1, 2, 3, 4, 5, 6, 7, 255, 32768 * 3 + 1])(
  "%i bytes encode as the standard alphabet with padding, and decode back",
  (length) => {
    const bytes = pattern(length);
    const text = bytesToBase64(bytes);
    expect(text).toBe(Buffer.from(bytes).toString("base64"));
    expect(Buffer.compare(base64ToBytes(text)!, bytes)).toBe(0);
  },
);

test("a view encodes only its own bytes", () => {
  const whole = pattern(64);
  const view = whole.subarray(5, 16);
  expect(bytesToBase64(view)).toBe(Buffer.from(view).toString("base64"));
});
