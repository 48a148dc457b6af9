/** The level automation's own texts: the lane keys' titles and the status line's messages. */

export const LANE_KEY_TITLES = {
  rec: "Arm, then hold the OUTPUT fader and move it while the phrase plays — the moves are recorded",
  draw: "Draw the fader curve with the mouse, right on the waveform",
  read: "Play and export the recorded moves — off to hear (and export) the phrase without them",
  clear: "Clear the recorded fader moves",
} as const;

export const RECORDING_TEXT = "Recording fader moves — let go to stop writing";
export const ARMED_RUNNING_TEXT =
  "Armed — hold the OUTPUT fader and move it to record over the phrase";
export const ARMED_IDLE_TEXT = "Armed — press play, then hold the OUTPUT fader and move it";
export const DRAW_MODE_TEXT =
  "Draw mode — drag across the waveform to shape the level (top is +6 dB, the dashed line is 0 dB)";

export interface LevelText {
  readonly text: string;
  /** Recording is shown as a warning. */
  readonly warning: boolean;
}

/** The status line's automation message, or null: writing, then armed, then draw mode. */
export function levelStatusText(state: {
  readonly writing: boolean;
  readonly rec: boolean;
  readonly draw: boolean;
  readonly running: boolean;
}): LevelText | null {
  if (state.writing) return { text: RECORDING_TEXT, warning: true };
  if (state.rec)
    return { text: state.running ? ARMED_RUNNING_TEXT : ARMED_IDLE_TEXT, warning: false };
  if (state.draw) return { text: DRAW_MODE_TEXT, warning: false };
  return null;
}
