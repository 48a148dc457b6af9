import { describe, expect, test } from "vitest";
import { sniffCompressedFormat } from "./compressedFormat.ts";

const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0));

/** An Ogg page header with one segment, followed by the given payload. */
const oggPage = (payload: number[]) => [
  ...ascii("OggS"),
  ...new Array(22).fill(0),
  1,
  30,
  ...payload,
];

/** An ID3v2 tag of `size` bytes (syncsafe), then a frame header. */
const id3Then = (size: number, header: number[]) => [
  ...ascii("ID3"),
  4,
  0,
  0,
  0,
  0,
  size >> 7,
  size & 0x7f,
  ...new Array(size).fill(0),
  ...header,
];

describe("sniffCompressedFormat", () => {
  test.each([
    ["FLAC", [...ascii("fLaC"), 0, 0, 0, 34], { kind: "flac" }],
    ["Ogg Vorbis", oggPage([1, ...ascii("vorbis")]), { kind: "ogg-vorbis" }],
    ["Ogg Opus", oggPage(ascii("OpusHead")), { kind: "ogg-other" }],
    ["a bare stereo MP3 frame", [0xff, 0xfb, 0x90, 0x44, 0, 0], { kind: "mpeg", channels: 2 }],
    ["a mono MP3 frame", [0xff, 0xfb, 0x90, 0xc4, 0, 0], { kind: "mpeg", channels: 1 }],
    [
      "an MP3 after an ID3 tag",
      id3Then(200, [0xff, 0xfb, 0x90, 0xc4, 0, 0]),
      { kind: "mpeg", channels: 1 },
    ],
    ["a frame with the free bitrate only", [0xff, 0xfb, 0x00, 0x44, 0, 0], null],
    ["a frame of the reserved version only", [0xff, 0xeb, 0x90, 0x44, 0, 0], null],
    ["WAV", [...ascii("RIFF"), 0, 0, 0, 0, ...ascii("WAVE"), 0xff, 0xfb, 0x90, 0x44], null],
    ["AIFF", [...ascii("FORM"), 0, 0, 0, 0, ...ascii("AIFF")], null],
    ["M4A", [0, 0, 0, 32, ...ascii("ftypM4A "), 0xff, 0xfb, 0x90, 0x44], null],
    ["nothing", [], null],
  ])("%s", (_, bytes, expected) => {
    expect(sniffCompressedFormat(Uint8Array.from(bytes))).toEqual(expected);
  });
});
