/**
 * The guided tour's nine steps: a title, the tour mark of the element it points at (the element
 * whose `data-tour` attribute has that value) and the text.
 */

export interface TourStep {
  readonly title: string;
  /** The `data-tour` value of the target. */
  readonly mark: string;
  readonly text: string;
}

const DESCRIBE_EXAMPLES = [
  "Chaotic 60s rock tom roll",
  "lazy behind-the-beat soul fill",
  "gospel chops into a crash",
];

export const TOUR_STEPS: readonly TourStep[] = [
  {
    title: "Drop a bar, get the answer",
    mark: "phrase",
    text: "Tamberlo plays one bar of your loop, then plays it again with the tail replaced by a fill. The fill is cut from the loop's OWN hits — nothing is synthesized, so it always sounds like your kit.",
  },
  {
    title: "Get audio in",
    mark: "capture",
    text: "CAPTURE records whatever's playing through the plugin and finds the loop inside the take automatically. Or drop any audio file onto the window, or click the loop display to pick a starter, a Korvex loop or a file of your own.",
  },
  {
    title: "Ninety fills, five pages",
    mark: "fills",
    text: "DRUMMER and DRUMMER II are played on a kit — rudiments, linear runs, cross-rhythms, and fills borrowed from specific traditions. PRODUCER and PRODUCER II are done to the recording — tape stops, chops, gates and pitch work. LEGENDS is the signature moves of the greats. Eighteen on each page; DICE ROLL deals eighteen at random, and MY FILLS keeps the ones you star.",
  },
  {
    title: "Describe a fill",
    mark: "describe",
    text:
      "Can't find it on a page? Type it. " +
      DESCRIBE_EXAMPLES.map((example) => `"${example}"`).join(", ") +
      " — Tamberlo builds a new fill from your words, cut from your loop's own hits like every other card. Star the keepers and they land on MY FILLS.",
  },
  {
    title: "Audition fast",
    mark: "phrase",
    text: "Click a pad to load it into the phrase; double-click to hear just the fill. Switching while it plays keeps the transport position, so you can A/B two fills against the same groove without losing your place. Spacebar starts and stops.",
  },
  {
    title: "Pick the bar",
    mark: "bar-picker",
    text: "Tamberlo works on one bar. If your loop is longer, the BAR stepper under the tempo picks which one — bar one isn't always the interesting one.",
  },
  {
    title: "Fix the tempo",
    mark: "bpm",
    text: "Click the big BPM readout to set a play-at tempo — the whole phrase time-stretches to it, fills and exports included; ½× / 2× for halves and doubles. If detection got the loop's OWN tempo wrong (usually by an octave), use FIX under it: same audio, right grid, no stretch. Captures use your session tempo; a tempo in the filename is read automatically.",
  },
  {
    title: "Set the export",
    mark: "export-settings",
    text: "WAV or MIDI, full phrase or fill only. WAV takes a sample rate and bit depth; the rate never goes above your source's own, because writing a 44.1k loop at 96k adds file size, not detail. MIDI carries the timing and dynamics, mapped to your sampler.",
  },
  {
    title: "Take it home",
    mark: "export-actions",
    text: "SAVE drops it in your Downloads folder, or drag the gold strip at the very bottom straight onto your DAW timeline.",
  },
];
