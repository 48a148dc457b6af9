/**
 * The page's key bindings, all in one place: one capture-phase `keydown` listener on the window
 * that looks the press up in the actions table. What a press does is the action's; how a press
 * is matched (and whether it is consumed even when the action cannot act) is the binding's.
 *
 * Keys that belong to one control (the fader's arrows, a tempo field's Enter and Escape, a
 * pad's Enter) stay with that control: they act on it where it has the focus, not on the page.
 * A binding that yields (Escape closing the tour) is heard on the way up instead, and only when
 * the control did not take the press; the window's listener for those is not a capture one.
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

/**
 * When a binding hears a press: before any control (`"capture"`, on the way down) or after the
 * focused control and its ancestors (`"bubble"`, on the way up; bindings that yield).
 */
export type KeyPhase = "capture" | "bubble";

/**
 * The first action with a binding that matches `event` in `phase` (in either when left out),
 * with that binding; null for none. In the bubble phase a press some control already took
 * (default prevented) matches none.
 */
export function bindingFor(
  event: KeyboardEvent,
  phase?: KeyPhase,
): { readonly name: PlainActionName; readonly binding: KeyBinding } | null {
  const editable = isEditableTarget(event.target);
  if (phase === "bubble" && event.defaultPrevented) return null;
  for (const action of Object.values(ACTIONS)) {
    for (const binding of action.keys ?? []) {
      if (phase && (binding.yields === true) !== (phase === "bubble")) continue;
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
export function handleKey(event: KeyboardEvent, runner: ActionRunner, phase?: KeyPhase): void {
  const found = bindingFor(event, phase);
  if (!found) return;
  const { name, binding } = found;
  if (binding.consume) {
    event.preventDefault();
    event.stopImmediatePropagation();
  }
  if (event.repeat && !binding.repeats) return;
  if (runner.enabled(name)) runner.perform(name);
}

/**
 * A drop-down (any `select` of the page) keeps the focus after a choice only when it was opened
 * from the keyboard. Opened with the pointer, the choice hands the focus back to the page, so
 * the page's keys (Space) work again at once instead of going to the select. How it was opened
 * is the last press or pointer-down on it before the choice. Answers the function that removes
 * the listeners.
 */
export function returnFocusAfterPointerChoice(win: Window): () => void {
  const openedBy = new WeakMap<EventTarget, "pointer" | "keyboard">();
  const isSelect = (target: EventTarget | null): target is HTMLSelectElement =>
    !!target && (target as Element).tagName?.toUpperCase() === "SELECT";
  const onPointer = (event: Event) => {
    if (isSelect(event.target)) openedBy.set(event.target, "pointer");
  };
  const onKey = (event: Event) => {
    if (isSelect(event.target)) openedBy.set(event.target, "keyboard");
  };
  const onChange = (event: Event) => {
    const select = event.target;
    if (!isSelect(select) || openedBy.get(select) !== "pointer") return;
    openedBy.delete(select);
    if (win.document.activeElement === select) select.blur();
  };
  win.addEventListener("pointerdown", onPointer, { capture: true });
  win.addEventListener("keydown", onKey, { capture: true });
  win.addEventListener("change", onChange, { capture: true });
  return () => {
    win.removeEventListener("pointerdown", onPointer, { capture: true });
    win.removeEventListener("keydown", onKey, { capture: true });
    win.removeEventListener("change", onChange, { capture: true });
  };
}

/**
 * Installs the page's key bindings on `win`: one listener on the way down for the bindings that
 * come first, one on the way up for those that yield, and the drop-downs' focus rule. Answers
 * the function that removes them.
 */
export function bindActionKeys(win: Window, runner: ActionRunner): () => void {
  const onDown = (event: KeyboardEvent) => handleKey(event, runner, "capture");
  const onUp = (event: KeyboardEvent) => handleKey(event, runner, "bubble");
  win.addEventListener("keydown", onDown, { capture: true });
  win.addEventListener("keydown", onUp);
  const stopSelects = returnFocusAfterPointerChoice(win);
  return () => {
    win.removeEventListener("keydown", onDown, { capture: true });
    win.removeEventListener("keydown", onUp);
    stopSelects();
  };
}
