/**
 * The page's entry. Start-up order: the host file's inline script has defined `korvexDesktop`;
 * the start-up settings are read from storage and the query (once, with `tour`); the page (its
 * store, the screen's controller, the actions, the shell's controller) is made and its theme set
 * from them; the keyboard relay and the zoom are installed; then the shell renders inside the
 * crash boundary, and once mounted binds the action keys, registers its native listeners, sends
 * "ready" and loads the first starter loop.
 */
import { render } from "preact";
import "../assets/fonts/fonts.css";
import "./theme/themes.css";
import "./theme/hardware.css";
import { App } from "./App.tsx";
import { installKeyRelay } from "./shell/keyRelay.ts";
import { createPage } from "./shell/createPage.ts";
import { decodeResource } from "../engine/intake/decodeLoop.ts";
import { webAudioPlatform } from "../engine/platform/webAudioPlatform.ts";
import { prefetchAudio } from "./shell/starterLoader.ts";
import { readStartupSettings } from "./shell/startup.ts";
import { showTheme } from "./shell/themes.ts";
import { installUiScaler } from "./shell/uiScaler.ts";

const settings = readStartupSettings(window.location.search);
const page = createPage();
page.store.shell.themeKey.value = settings.theme;
showTheme(settings.theme);
page.store.shell.tourOpen.value = settings.tourOpen;

// Every start opens on the same starter: it is fetched and decoded while the screen renders.
prefetchAudio(page.shell.starters[0].url, (bytes) => decodeResource(webAudioPlatform, bytes));

installKeyRelay();
installUiScaler();

render(<App page={page} />, document.getElementById("root")!);
