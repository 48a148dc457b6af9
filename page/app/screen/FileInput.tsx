/**
 * The hidden file chooser behind "Open an audio file…" and the phrase view's "Drop drum loop"
 * key. Its value is cleared after each choice, so choosing the same file again loads it again.
 */
import { useEffect, useRef } from "preact/hooks";
import { AUDIO_FILE_ACCEPT } from "../../engine/intake/acceptFiles.ts";
import { useController } from "./pageContext.ts";

export function FileInput() {
  const controller = useController();
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    controller.openFileDialog = () => input.current?.click();
    return () => {
      controller.openFileDialog = () => undefined;
    };
  }, [controller]);

  const chosen = () => {
    const element = input.current;
    if (!element) return;
    const files = Array.from(element.files ?? []);
    element.value = "";
    void controller.loadFiles(files, false);
  };

  return (
    <input
      ref={input}
      type="file"
      class="fp-sr-only"
      accept={AUDIO_FILE_ACCEPT}
      tabIndex={-1}
      aria-hidden="true"
      onChange={chosen}
    />
  );
}
