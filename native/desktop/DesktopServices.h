#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tamberlo
{

/// What the bridge and the export strip ask of the desktop: dialogs, the browser, the clipboard,
/// an external file drag and the user's folders. The editor fills it with the system's own
/// (SystemDesktop); tests put fakes here. Every member is called on the message thread.
struct DesktopServices
{
    struct Dialog
    {
        juce::String title;
        juce::File initialFile;
        juce::String patterns;
        int flags = 0;
    };
    /// Receives the chosen files; an empty list for a cancelled dialog.
    using DialogDone = std::function<void (const juce::Array<juce::File>&)>;
    /// Opens a dialog without blocking; a new one replaces (and closes) the one before.
    std::function<void (const Dialog&, DialogDone)> openDialog;
    /// Gets only addresses BrowserLauncher::isSafeUrl accepts.
    std::function<void (const juce::String& url)> openInBrowser;
    std::function<juce::String()> clipboardText;
    /// Starts an external drag of one file; `ended` runs once when it is over. False when no
    /// drag started.
    std::function<bool (const juce::File&, juce::Component& source, std::function<void()> ended)> dragFile;
    juce::File home, desktop, music, temp;
};

} // namespace tamberlo
