/**
 * The crash boundary around the whole interface. When rendering fails anywhere below it, the page
 * shows a centred crash screen in place of everything (what broke, that the session is safe, a
 * reload key, the error with its stack) and logs the error.
 */
import { Component, type ComponentChildren } from "preact";
import { SUPPORT_ADDRESS } from "./makerAddresses.ts";
import "./CrashScreen.css";

interface CrashScreenState {
  readonly error: unknown;
  readonly crashed: boolean;
}

/** The error's message followed by its stack, or its text when it is no `Error`. */
export function describeError(error: unknown): string {
  if (error instanceof Error) {
    const stack = error.stack ?? "";
    return stack.includes(error.message) ? stack : `${error.message}\n${stack}`.trim();
  }
  return String(error);
}

export class CrashScreen extends Component<{ children?: ComponentChildren }, CrashScreenState> {
  state: CrashScreenState = { error: null, crashed: false };

  static getDerivedStateFromError(error: unknown): CrashScreenState {
    return { error, crashed: true };
  }

  componentDidCatch(error: unknown): void {
    console.error("Sablewick UI crashed:", error);
  }

  render() {
    if (!this.state.crashed) return this.props.children;
    return (
      <div class="shell-crash" role="alert">
        <div class="shell-crash__card">
          <h1 class="shell-crash__title">Something broke in the UI</h1>
          <p class="shell-crash__text">
            The interface hit an error — your DAW session, captured audio, and edits saved with the
            project are untouched. Reload the interface to pick up where you left off.
          </p>
          <button type="button" class="fp-cta" onClick={() => window.location.reload()}>
            Reload interface
          </button>
          <pre class="shell-crash__details">{describeError(this.state.error)}</pre>
          {/* Only a configured address is named: none is made up. */}
          {SUPPORT_ADDRESS !== null && (
            <p class="shell-crash__support">
              {`Please send a screenshot of this screen to ${SUPPORT_ADDRESS} so we can fix it.`}
            </p>
          )}
        </div>
      </div>
    );
  }
}
