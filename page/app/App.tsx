/** The page's root: the shell inside the crash boundary. */
import { CrashScreen } from "./shell/CrashScreen.tsx";
import type { Page } from "./shell/createPage.ts";
import { Shell } from "./shell/Shell.tsx";

export function App({ page }: { readonly page: Page }) {
  return (
    <CrashScreen>
      <Shell page={page} />
    </CrashScreen>
  );
}
