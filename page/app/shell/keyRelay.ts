/**
 * Keyboard relay. Keeps the web view from treating keys as browser commands, and on Windows
 * hands keys the page did not use back to the host (where the plugin window would otherwise
 * swallow the DAW's shortcuts) as "hostKey" messages. Installed once, before the first render.
 *
 * - Backspace outside an editable element has its default prevented (never "navigate back").
 * - Windows only, with the bridge: after every page handler of a press has run, a press that no
 *   handler prevented or stopped, that is not part of a composition, not Tab and not aimed at an
 *   editable element is prevented and forwarded; its release is forwarded too, and only then.
 */
import { isEditableTarget } from "../actions/keyBindings.ts";
import { juceBackend, sendToNative } from "../bridge/bridge.ts";

export function isWindowsUserAgent(userAgent: string): boolean {
  return /windows/i.test(userAgent);
}

export interface KeyRelayOptions {
  /** Whether presses are forwarded to the host; by default when the user agent names Windows. */
  readonly forwardToHost?: boolean;
}

export function installKeyRelay(win: Window = window, options: KeyRelayOptions = {}): void {
  const forwardToHost = options.forwardToHost ?? isWindowsUserAgent(win.navigator.userAgent);
  /** Key codes whose press was forwarded and whose release is still due. */
  const forwarded = new Set<string>();

  win.addEventListener(
    "keydown",
    (event) => {
      if (event.key === "Backspace" && !isEditableTarget(event.target)) event.preventDefault();
    },
    true,
  );
  if (!forwardToHost) return;

  // Bubble phase at the window: every page handler that let the press through has run by now.
  win.addEventListener("keydown", (event) => {
    // keyCode 229 marks a press that an input method is composing from.
    if (event.defaultPrevented || event.isComposing || event.keyCode === 229) return;
    if (event.key === "Tab") return;
    if (isEditableTarget(event.target) || !juceBackend()) return;
    event.preventDefault();
    forwarded.add(event.code);
    sendToNative({
      type: "hostKey",
      vk: event.keyCode,
      up: false,
      repeat: event.repeat,
      alt: event.altKey,
      right: event.location === KeyboardEvent.DOM_KEY_LOCATION_RIGHT,
    });
  });
  win.addEventListener(
    "keyup",
    (event) => {
      if (!forwarded.delete(event.code)) return;
      sendToNative({
        type: "hostKey",
        vk: event.keyCode,
        up: true,
        repeat: false,
        alt: event.altKey,
        right: event.location === KeyboardEvent.DOM_KEY_LOCATION_RIGHT,
      });
    },
    true,
  );
}
