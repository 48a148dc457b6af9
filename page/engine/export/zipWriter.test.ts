import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { readZip } from "./zipReader.ts";
import { crc32, crc32Sliced, dosDateTime, ZipWriter } from "./zipWriter.ts";
import { finishNow } from "./slicedEncode.ts";

const text = (value: string) => new TextEncoder().encode(value);

function archive(writer: ZipWriter): Uint8Array {
  const parts = writer.finish();
  const whole = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return whole;
}

describe("crc32", () => {
  test.each([
    ["", 0x00000000],
    ["a", 0xe8b7be43],
    ["123456789", 0xcbf43926],
    ["The quick brown fox jumps over the lazy dog", 0x414fa339],
  ])("of %j is the standard check value", (input, expected) => {
    expect(crc32(text(input))).toBe(expected);
  });
});

describe("crc32 in slices", () => {
  const bytes = new Uint8Array(1000).map((_, i) => (i * 131 + 7) & 0xff);
  test.each([1, 3, 7, 999, 1000, 4096])("of 1000 bytes %i at a time is the whole's", (slice) => {
    const whole = crc32(bytes);
    expect(finishNow(crc32Sliced(bytes, slice))).toBe(whole);
    // Continued by hand from a split anywhere.
    expect(crc32(bytes.subarray(slice), crc32(bytes.subarray(0, slice)))).toBe(whole);
  });

  test("an entry added with its CRC worked out apart reads back as sound", () => {
    const writer = new ZipWriter();
    writer.add("a.bin", bytes, finishNow(crc32Sliced(bytes, 64)));
    expect([...readZip(archive(writer))[0].bytes]).toEqual([...bytes]);
  });
});

describe("ZipWriter", () => {
  test("entries read back in order with their names and bytes, odd sizes included", () => {
    const writer = new ZipWriter(new Date(2026, 11, 18, 4, 5, 6));
    const files = [
      { name: "01 Loop - Kick Run.wav", bytes: new Uint8Array(2049).map((_, i) => i * 7) },
      { name: "02 Loop — Süß.mid", bytes: new Uint8Array([1]) },
      { name: "empty.txt", bytes: new Uint8Array(0) },
      { name: "About this pack.txt", bytes: text("Loop: x\n") },
    ];
    for (const file of files) writer.add(file.name, file.bytes);
    const entries = readZip(archive(writer));
    expect(entries.map((entry) => entry.name)).toEqual(files.map((file) => file.name));
    entries.forEach((entry, i) => expect([...entry.bytes]).toEqual([...files[i].bytes]));
  });

  test("a changed byte fails the reader's CRC check", () => {
    const writer = new ZipWriter();
    writer.add("a.bin", new Uint8Array([1, 2, 3, 4]));
    const bytes = archive(writer);
    bytes[30 + "a.bin".length + 2] ^= 0xff;
    expect(() => readZip(bytes)).toThrow(/CRC/);
  });

  test("an empty name is refused", () => {
    expect(() => new ZipWriter().add("", new Uint8Array(1))).toThrow();
  });

  test("the DOS stamp packs the local date and time (2-second steps, 1980 at the earliest)", () => {
    expect(dosDateTime(new Date(2026, 11, 18, 4, 5, 7))).toEqual({
      time: (4 << 11) | (5 << 5) | 3,
      date: (46 << 9) | (12 << 5) | 18,
    });
    expect(dosDateTime(new Date(1975, 0, 1)).date >> 9).toBe(0);
  });

  test("the system's unzip, when installed, tests the archive as sound", () => {
    let unzip = true;
    try {
      execFileSync("unzip", ["-v"], { stdio: "ignore" });
    } catch {
      unzip = false;
    }
    if (!unzip) return;
    const folder = mkdtempSync(join(tmpdir(), "zip-"));
    try {
      const writer = new ZipWriter();
      writer.add("one.txt", text("one"));
      writer.add("two — é.bin", new Uint8Array(300).fill(9));
      const path = join(folder, "pack.zip");
      writeFileSync(path, archive(writer));
      expect(execFileSync("unzip", ["-tq", path]).toString()).toMatch(/No errors/);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
