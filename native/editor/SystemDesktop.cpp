/*
 * Fills a DesktopServices record with functions that reach the real system, two of them bound to
 * this object's own dialog and launcher.
 */
#include "SystemDesktop.h"

#include "export/FileDrag.h"

namespace tamberlo
{

SystemDesktop::~SystemDesktop() { fileChooser.reset(); }

DesktopServices SystemDesktop::services()
{
    DesktopServices desktop;
    desktop.openDialog = [this] (const DesktopServices::Dialog& dialog, DesktopServices::DialogDone done)
    {
        // launchAsync returns at once, so the chooser has to live on in a member until its
        // callback runs. Assigning a new one destroys the previous one, so at most one dialog is
        // open at a time.
        fileChooser = std::make_unique<juce::FileChooser> (dialog.title, dialog.initialFile, dialog.patterns);
        fileChooser->launchAsync (dialog.flags, [done = std::move (done)] (const juce::FileChooser& closed)
                                  { done (closed.getResults()); });
    };
    // Captures `this`, as openDialog does; the clipboard and drag functions capture nothing.
    desktop.openInBrowser = [this] (const juce::String& url) { browserLauncher.open (url); };
    desktop.clipboardText = [] { return juce::SystemClipboard::getTextFromClipboard(); };
    desktop.dragFile = [] (const juce::File& file, juce::Component& source, std::function<void()> ended)
    { return startFileDrag (file, source, std::move (ended)); };
    desktop.home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    desktop.desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    desktop.music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    desktop.temp = dragTempFolder();
    return desktop;
}

} // namespace tamberlo
