#pragma once

#include "desktop/DesktopServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tamberlo
{

/// The export strip along the bottom of the window: a dark hint until the page hands over an
/// export, then a gold bar that drags the export file into the host or, clicked, saves it
/// through a dialog. It also writes the page's downloads into ~/Downloads under a name that
/// overwrites nothing (through a dialog when that folder is missing or refuses the file).
///
/// Message thread, every member. `desktop` must outlive the strip; a dialog that closes after the
/// strip has gone does nothing.
class ExportStrip : public juce::Component
{
public:
    /// Sends one event to the page ("zkSaved").
    using Emit = std::function<void (const juce::Identifier& eventId, const juce::var& record)>;

    ExportStrip (DesktopServices& desktop, Emit emit);

    /// The export as the page handed it over: its file name and base64 of its bytes. Repaints.
    void setExport (const juce::String& filename, const juce::String& base64);
    const juce::String& getExportFilename() const noexcept { return exportFilename; }
    const juce::String& getExportBase64() const noexcept { return exportBase64; }

    /// The window's scale (EditorLayout::uiScale); the strip's sizes are multiplied by it.
    void setScale (float scale) noexcept { uiScale = scale; }

    /// Saves the current export through a save dialog on the Desktop; no answer to the page.
    void saveExportViaDialog();
    /// Writes `bytes` into ~/Downloads under a free name, or through a save dialog when that
    /// folder is missing or refuses the file, and answers "zkSaved".
    void saveDownload (const juce::String& fileName, juce::MemoryBlock bytes);

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    bool isHovered() const noexcept { return hover; }
    bool isDragging() const noexcept { return dragging; }

    /// A press that moved this far (rounded) or more starts a drag; less is a click.
    static constexpr int dragThresholdPx = 5;

private:
    bool hasExport() const noexcept { return exportBase64.isNotEmpty(); }
    void emitSaved (bool ok, const juce::String& fileName, const juce::String& fullPath);
    /// Opens a dialog through `desktop`; `done` runs only while this strip still exists.
    void openDialog (const DesktopServices::Dialog& dialog, DesktopServices::DialogDone done);

    DesktopServices& desktop;
    Emit emit;
    juce::String exportFilename, exportBase64;
    float uiScale = 1.0f;
    bool hover = false;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE (ExportStrip)
};

} // namespace tamberlo
