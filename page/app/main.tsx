/**
 * The page's entry. Start-up order: the host file's inline script has defined `korvexDesktop`;
 * the theme is set from storage and the query (read once, with `tour`); the keyboard relay and
 * the zoom are installed; then the shell renders inside the crash boundary, and once mounted
 * registers its native listeners, sends "ready" and loads the first starter loop.
 */
import { render } from "preact";
import "../assets/fonts/fonts.css";
import "./theme/themes.css";
import "./theme/hardware.css";
import { App } from "./App.tsx";
import { installKeyRelay } from "./shell/keyRelay.ts";
import { prefetchBytes } from "./shell/starterLoader.ts";
import { starterLoops } from "./shell/starterLoops.ts";
import { starterWorkingOrder } from "./shell/starterOrder.ts";
import { readStartupSettings } from "./shell/startup.ts";
import { showTheme } from "./shell/themes.ts";
import { installUiScaler } from "./shell/uiScaler.ts";
import { themeKey, tourOpen } from "./store/shellState.ts";

const settings = readStartupSettings(window.location.search);
themeKey.value = settings.theme;
showTheme(settings.theme);
tourOpen.value = settings.tourOpen;

// Every start opens on the same starter: its bytes are on their way while the screen renders.
prefetchBytes(starterLoops[starterWorkingOrder(starterLoops)[0]].url);

installKeyRelay();
installUiScaler();

render(<App />, document.getElementById("root")!);
