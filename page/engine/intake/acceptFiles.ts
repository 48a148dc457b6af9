/**
 * Which of the files dropped onto the window, or picked in the file chooser, becomes the loop.
 * One rule serves both: the first audio file that is not MIDI wins; otherwise the user is told
 * why nothing loaded.
 */

/** What the rule reads of a file: its name and media type (a `File` satisfies it). */
export interface NamedFile {
  readonly name: string;
  readonly type: string;
}

/** The file chooser's accept list. */
export const AUDIO_FILE_ACCEPT =
  ".wav,.aif,.aiff,.mp3,.m4a,.flac,.ogg,audio/wav,audio/aiff,audio/mpeg,audio/mp4,audio/flac,audio/ogg";

/** Status when only MIDI files were dropped or chosen. */
export const MIDI_REFUSED_STATUS =
  "Tamberlo needs audio, not MIDI — every fill is cut from the loop's own hits. Drop a bounce of that part instead.";

/** Status when files came but none of them is audio. */
export const NOT_AUDIO_STATUS = "Drop an audio file (wav, aiff, mp3, m4a, flac…).";

const AUDIO_NAME = /\.(wav|aif|aiff|mp3|m4a|flac|ogg)$/i;
const MIDI_NAME = /\.(mid|midi)$/i;
const MIDI_TYPES = new Set(["audio/midi", "audio/x-midi"]);

/** True when the name ends (any case) in one of the audio extensions the page decodes. */
export function hasAudioExtension(name: string): boolean {
  return AUDIO_NAME.test(name);
}

/** True for "audio/midi" or "audio/x-midi" in any case, or a name ending in .mid or .midi. */
export function isMidiFile(file: NamedFile): boolean {
  return MIDI_TYPES.has(file.type.toLowerCase()) || MIDI_NAME.test(file.name);
}

/** The outcome of the rule: a file to load, a status line to show, or nothing at all. */
export type FileChoice<F> =
  { kind: "audio"; file: F } | { kind: "refused"; status: string } | { kind: "none" };

/**
 * The first file that is not MIDI and is audio by media type ("audio/...") or by name; else the
 * MIDI status when any file was MIDI, the not-audio status when there were files, or nothing.
 */
export function chooseAudioFile<F extends NamedFile>(files: readonly F[]): FileChoice<F> {
  const file = files.find(
    (f) => !isMidiFile(f) && (f.type.startsWith("audio/") || hasAudioExtension(f.name)),
  );
  if (file) return { kind: "audio", file };
  if (files.some(isMidiFile)) return { kind: "refused", status: MIDI_REFUSED_STATUS };
  if (files.length > 0) return { kind: "refused", status: NOT_AUDIO_STATUS };
  return { kind: "none" };
}

/**
 * The rule end to end: the chosen file is passed through `resolve` (the native read of dropped
 * files), whose answer is the file to decode as a user file.
 */
export async function acceptFiles(
  files: readonly File[],
  resolve: (files: File[]) => Promise<File[]>,
): Promise<FileChoice<File>> {
  const choice = chooseAudioFile(files);
  if (choice.kind !== "audio") return choice;
  const [resolved] = await resolve([choice.file]);
  return { kind: "audio", file: resolved ?? choice.file };
}
