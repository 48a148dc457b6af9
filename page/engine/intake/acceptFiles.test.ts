import { describe, expect, test, vi } from "vitest";
import {
  acceptFiles,
  AUDIO_FILE_ACCEPT,
  chooseAudioFile,
  isMidiFile,
  MIDI_REFUSED_STATUS,
  NOT_AUDIO_STATUS,
} from "./acceptFiles.ts";

const named = (name: string, type = "") => ({ name, type });

describe("isMidiFile", () => {
  test.each([
    ["groove.mid", "", true],
    ["GROOVE.MIDI", "", true],
    ["groove", "audio/midi", true],
    ["groove", "Audio/X-MIDI", true],
    ["groove.wav", "audio/midi", true],
    ["groove.mid.wav", "audio/wav", false],
    ["midi.wav", "audio/wav", false],
    ["groove.midx", "", false],
    ["groove", "audio/x-mid", false],
    ["groove", "audio/midi-clip", false],
  ])("%s (%s) → %s", (name, type, expected) => {
    expect(isMidiFile(named(name, type))).toBe(expected);
  });
});

describe("chooseAudioFile", () => {
  test.each([
    ["a MIDI file and a WAV: the WAV", [named("fill.mid"), named("loop.wav")], "loop.wav"],
    ["audio by media type alone", [named("beat", "audio/mpeg")], "beat"],
    [
      "audio by name in any case",
      [named("notes.txt", "text/plain"), named("LOOP.FLAC")],
      "LOOP.FLAC",
    ],
    ["the first of several", [named("a.ogg"), named("b.wav")], "a.ogg"],
    ["MIDI by media type is never audio", [named("x.wav", "audio/midi"), named("y.m4a")], "y.m4a"],
  ])("%s", (_name, files, expected) => {
    const choice = chooseAudioFile(files);
    expect(choice.kind === "audio" && choice.file.name).toBe(expected);
  });

  test.each([
    ["only MIDI", [named("fill.mid")], MIDI_REFUSED_STATUS],
    ["MIDI among non-audio", [named("notes.txt"), named("fill.midi")], MIDI_REFUSED_STATUS],
    ["nothing audio", [named("notes.txt", "text/plain"), named("loop.aifc")], NOT_AUDIO_STATUS],
    ["a type that only contains audio", [named("clip", "video/audio")], NOT_AUDIO_STATUS],
  ])("%s → status", (_name, files, status) => {
    expect(chooseAudioFile(files)).toEqual({ kind: "refused", status });
  });

  test("no files: nothing to say", () => {
    expect(chooseAudioFile([])).toEqual({ kind: "none" });
  });

  test("everything the file chooser offers is accepted", () => {
    for (const entry of AUDIO_FILE_ACCEPT.split(",")) {
      const file = entry.startsWith(".") ? named(`loop${entry}`) : named("loop", entry);
      expect(chooseAudioFile([file]).kind, entry).toBe("audio");
    }
  });
});

describe("acceptFiles", () => {
  test("the chosen file alone goes through the native read, and its answer is loaded", async () => {
    const wav = new File(["dropped"], "loop.wav", { type: "audio/wav" });
    const read = new File(["from disk"], "loop.wav", { type: "audio/wav" });
    const resolve = vi.fn(async () => [read]);
    const choice = await acceptFiles([new File([""], "fill.mid"), wav], resolve);
    expect(resolve).toHaveBeenCalledWith([wav]);
    expect(choice).toEqual({ kind: "audio", file: read });
  });

  test("a refusal reads nothing", async () => {
    const resolve = vi.fn(async (files: File[]) => files);
    const choice = await acceptFiles([new File([""], "fill.mid")], resolve);
    expect(choice).toEqual({ kind: "refused", status: MIDI_REFUSED_STATUS });
    expect(resolve).not.toHaveBeenCalled();
  });
});
