/** The page's root: the shell inside the crash boundary. */
import { CrashScreen } from "./shell/CrashScreen.tsx";
import { Shell } from "./shell/Shell.tsx";

export function App() {
  return (
    <CrashScreen>
      <Shell />
    </CrashScreen>
  );
}
