/**
 * The page's key bindings, all in one place: one capture-phase `keydown` listener on the window
 * that looks the press up in the actions table. What a press does is the action's; how a press
 * is matched (and whether it is consumed even when the action cannot act) is the binding's.
 *
 * Keys that belong to one control (the fader's arrows, a tempo field's Enter and Escape, a
 * pad's Enter) stay with that control: they act on it where it has the focus, not on the page.
 */
import { ACTIONS, type ActionRunner, type KeyBinding, type PlainActionName } from "./actions.ts";

/**
 * Inputs, text areas, selects and content-editable elements take keys themselves. Read by tag
 * name rather than by class, so it also answers for elements of another window and for plain
 * stand-ins in node; anything that is not an element is never editable.
 */
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const element = target as HTMLElement;
  const tag = element.tagName.toUpperCase();
  return (
    tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || element.isContentEditable === true
  );
}

/** The first action with a binding that matches `event`, with that binding; null for none. */
export function bindingFor(
  event: KeyboardEvent,
): { readonly name: PlainActionName; readonly binding: KeyBinding } | null {
  const editable = isEditableTarget(event.target);
  for (const action of Object.values(ACTIONS)) {
    for (const binding of action.keys ?? []) {
      if ((editable && !binding.inFields) || !binding.test(event)) continue;
      // Keys run actions that take nothing but the press.
      return { name: action.name as PlainActionName, binding };
    }
  }
  return null;
}

/**
 * Handles one press: a bound press runs its action when the action is enabled (and the press is
 * not an auto-repeat, unless the binding acts on repeats). A consuming binding stops the press
 * whether or not the action ran: its default is prevented and no further page handler sees it.
 */
export function handleKey(event: KeyboardEvent, runner: ActionRunner): void {
  const found = bindingFor(event);
  if (!found) return;
  const { name, binding } = found;
  if (binding.consume) {
    event.preventDefault();
    event.stopImmediatePropagation();
  }
  if (event.repeat && !binding.repeats) return;
  if (runner.enabled(name)) runner.perform(name);
}

/** Installs the page's key bindings on `win`; answers the function that removes them. */
export function bindActionKeys(win: Window, runner: ActionRunner): () => void {
  const onKey = (event: KeyboardEvent) => handleKey(event, runner);
  win.addEventListener("keydown", onKey, { capture: true });
  return () => win.removeEventListener("keydown", onKey, { capture: true });
}
