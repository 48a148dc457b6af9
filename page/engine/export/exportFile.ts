/**
 * The exported file of the current phrase: its name, bytes and type, from the phrase, the bar's
 * analysis and the export choices. MIDI goes through `exportMidi`, audio through `writeWavShared`
 * (the phrase the preview voice was sent is not encoded again); the level lane's gain function,
 * when given, shapes both.
 */
import type { AudioData } from "../core/audioData.ts";
import type { BarAnalysis } from "../core/hit.ts";
import { cutView } from "../render/assemblePhrase.ts";
import type { FillRender } from "../render/fillTypes.ts";
import type { DrumMap } from "./drumMaps.ts";
import { exportMidi, fillStartInPhrase, type ExportScope, type GainAtTime } from "./exportMidi.ts";
import { exportFileName, midiTrackName } from "./exportName.ts";
import { applyLevelEnvelope } from "./levelEnvelope.ts";
import { writeWavShared, type WavBitDepth } from "./wavWriter.ts";

export type ExportFormat = "wav" | "midi";

/** The choices an export is made with (the stored export settings, the rate aside). */
export interface ExportChoices {
  readonly format: ExportFormat;
  readonly scope: ExportScope;
  readonly bitDepth: WavBitDepth;
  readonly map: DrumMap;
}

/** What an export is made from. */
export interface ExportSource {
  /** The selected fill planned on the bar. */
  readonly render: FillRender;
  /** Its last pass: the bar up to the fill, then the fill with its tail. */
  readonly final: AudioData;
  /** The two-bar phrase, `render.totalSec` long; null while there is none. */
  readonly phraseAudio: AudioData | null;
  readonly analysis: BarAnalysis;
  /** The loop's display name (a file name with its extension, a capture's title), or none. */
  readonly loopName: string | null;
  /** The selected fill's label as the pads show it. */
  readonly fillLabel: string;
  /** The level lane's gain of phrase time, only while the lane plays. */
  readonly gainAt: GainAtTime | null;
}

export interface ExportFile {
  readonly name: string;
  readonly bytes: Uint8Array;
  /** "audio/midi" or "audio/wav". */
  readonly type: string;
}

/** The audio a WAV export holds and where it starts in the phrase, in seconds. */
export function exportAudio(
  source: Pick<ExportSource, "render" | "final" | "phraseAudio">,
  scope: ExportScope,
): { audio: AudioData; startSec: number } | null {
  if (!source.phraseAudio) return null;
  if (scope === "phrase")
    return { audio: cutView(source.phraseAudio, 0, source.render.totalSec), startSec: 0 };
  const { final, render } = source;
  return {
    audio: cutView(final, render.fillStart, final.duration),
    startSec: fillStartInPhrase(render),
  };
}

/**
 * The samples a WAV export holds: the cut of `exportAudio`, shaped by the level lane when one
 * applies; null without phrase audio.
 */
export function exportWavAudio(
  source: Pick<ExportSource, "render" | "final" | "phraseAudio" | "gainAt">,
  scope: ExportScope,
): AudioData | null {
  const cut = exportAudio(source, scope);
  if (!cut) return null;
  return source.gainAt ? applyLevelEnvelope(cut.audio, cut.startSec, source.gainAt) : cut.audio;
}

/**
 * The export file, or null when there is nothing to export (a WAV without phrase audio).
 * Throws only what the writers throw (audio too long for a WAV file).
 */
export function buildExportFile(source: ExportSource, choices: ExportChoices): ExportFile | null {
  const name = exportFileName(source.loopName, source.fillLabel, choices.scope, choices.format);
  if (choices.format === "midi") {
    const bytes = exportMidi(
      source.analysis,
      source.render,
      choices.map,
      midiTrackName(source.loopName, source.fillLabel),
      choices.scope,
      source.gainAt ?? undefined,
    );
    return { name, bytes, type: "audio/midi" };
  }
  const audio = exportWavAudio(source, choices.scope);
  if (!audio) return null;
  return { name, bytes: writeWavShared(audio, choices.bitDepth), type: "audio/wav" };
}
