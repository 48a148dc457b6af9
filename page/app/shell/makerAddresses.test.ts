import { expect, test } from "vitest";
import { makerAddress, usableAddress, type MakerAddressName } from "./makerAddresses.ts";

const none: Record<MakerAddressName, string | undefined> = {
  TAMBERLO_PLUGINS_PAGE_URL: undefined,
  TAMBERLO_MANUAL_URL: undefined,
  TAMBERLO_FEEDBACK_URL: undefined,
  TAMBERLO_SUPPORT_ADDRESS: undefined,
};
const built = { ...none, TAMBERLO_MANUAL_URL: "https://maker.test/manual" };

test.each<[string, string, Record<MakerAddressName, string | undefined>, string | null]>([
  ["unset everywhere", "", none, null],
  ["the build's setting", "", built, "https://maker.test/manual"],
  [
    "the run-time override first",
    "?TAMBERLO_MANUAL_URL=http%3A%2F%2F127.0.0.1%3A9%2Fm",
    built,
    "http://127.0.0.1:9/m",
  ],
  [
    "an unusable override falls back to the build's",
    "?TAMBERLO_MANUAL_URL=javascript%3Aalert(1)",
    built,
    "https://maker.test/manual",
  ],
  [
    "another name's override is not this one's",
    "?TAMBERLO_FEEDBACK_URL=https%3A%2F%2Fx.test",
    none,
    null,
  ],
])("%s", (_name, query, builtIn, expected) => {
  expect(makerAddress("TAMBERLO_MANUAL_URL", query, builtIn)).toBe(expected);
});

test.each<[string, boolean, string | null]>([
  ["https://maker.test/p?a=1", false, "https://maker.test/p?a=1"],
  ["  http://127.0.0.1:9/x  ", false, "http://127.0.0.1:9/x"],
  ["", false, null],
  ["file:///etc/passwd", false, null],
  ["https://a b.test", false, null],
  ["help@maker.test", false, null],
  ["help@maker.test", true, "help@maker.test"],
  ["https://maker.test/help", true, "https://maker.test/help"],
  [`https://maker.test/${"x".repeat(3000)}`, false, null],
])("%s (e-mail allowed: %s) is %s", (value, email, expected) => {
  expect(usableAddress(value, email)).toBe(expected);
});

test("the support address is read as an e-mail address too", () => {
  expect(
    makerAddress("TAMBERLO_SUPPORT_ADDRESS", "?TAMBERLO_SUPPORT_ADDRESS=support%40127.0.0.1", none),
  ).toBe("support@127.0.0.1");
});
