#pragma once

#include "desktop/BrowserLauncher.h"
#include "desktop/DesktopServices.h"

#include <memory>

namespace tamberlo
{

/// The desktop services of the real system: the framework's file dialogs, the browser through a
/// BrowserLauncher, the system clipboard, an external file drag, and the user's home, Desktop and
/// Music folders with the drag folder for temporary files. Owns the open dialog and the launcher.
///
/// Message thread, every member; the services it hands out must not outlive it.
class SystemDesktop
{
public:
    SystemDesktop() = default;
    /// Closes a dialog still open.
    ~SystemDesktop();

    /// Services bound to this object's dialog and launcher.
    DesktopServices services();

    /// The launcher behind `services().openInBrowser`.
    BrowserLauncher& getBrowserLauncher() noexcept { return browserLauncher; }

private:
    std::unique_ptr<juce::FileChooser> fileChooser;
    BrowserLauncher browserLauncher;
};

} // namespace tamberlo
