// Writing the page's exports to disk: the current export through a save dialog, and downloads
// into ~/Downloads under a name that overwrites nothing.

#include "ExportFiles.h"
#include "bridge/BridgeRecord.h"
#include "bridge/WavBridgeCodec.h"
#include "editor/PluginEditor.h"

namespace
{
/// The dialog's filter extension: from the last "." on, or the whole name without one.
juce::String dialogExtension (const juce::String& name)
{
    // "groove.mid" gives ".mid" and so the filter "*.mid"; "groove" has no dot and gives
    // "*groove".
    const auto dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (dot) : name;
}

constexpr int saveFileFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
} // namespace

void SablewickEditor::saveExportViaDialog()
{
    if (exportBase64.isEmpty())
        return;
    // The fallback covers an empty name; a name such as ".." passes that test and becomes
    // "untitled" inside legalSingleFileName.
    const auto name = tamberlo::legalSingleFileName (exportFilename.isNotEmpty() ? exportFilename : "groove.mid");
    // The lambda keeps its own copy of the text, so the file gets the export that was current when
    // the dialog opened, even if the page hands over another one meanwhile.
    openDialog ({ "Save groove", desktop.desktop.getChildFile (name), "*" + dialogExtension (name), saveFileFlags },
                [text = exportBase64] (const juce::Array<juce::File>& chosen)
                {
                    if (chosen.isEmpty() || chosen.getFirst().getFullPathName().isEmpty())
                        return;
                    juce::MemoryBlock bytes;
                    // Decoded before the file is touched: text that does not decode leaves a
                    // chosen existing file as it was.
                    if (tamberlo::decodeBase64Strict (text, bytes))
                        chosen.getFirst().replaceWithData (bytes.getData(), bytes.getSize());
                });
}

void SablewickEditor::saveDownload (const juce::String& fileName, juce::MemoryBlock bytes)
{
    const auto legal = tamberlo::legalSingleFileName (fileName);
    if (desktop.home.getFullPathName().isNotEmpty())
    {
        // When "beat.wav" is already there, this writes "beat(2).wav", so the name reported is
        // taken from the written file and not from `legal`. `bytes` is passed by const reference
        // and is still whole for the dialog below.
        if (const auto written =
                tamberlo::writeWithoutOverwriting (desktop.home.getChildFile ("Downloads"), legal, bytes))
        {
            emitSaved (true, written->getFileName(), written->getFullPathName());
            return;
        }
    }

    // The dialog answers after this method has returned, so the bytes move into the callback.
    openDialog ({ "Save " + legal, desktop.desktop.getChildFile (legal), "*" + dialogExtension (legal), saveFileFlags },
                [this, bytes = std::move (bytes)] (const juce::Array<juce::File>& chosen)
                {
                    // A cancelled dialog sends no "zkSaved" at all; a failed write below sends one
                    // with ok = false.
                    if (chosen.isEmpty() || chosen.getFirst().getFullPathName().isEmpty())
                        return;
                    const auto& file = chosen.getFirst();
                    const bool ok = file.replaceWithData (bytes.getData(), bytes.getSize());
                    emitSaved (ok, file.getFileName(), file.getFullPathName());
                });
}

void SablewickEditor::emitSaved (bool ok, const juce::String& fileName, const juce::String& fullPath)
{
    emit ("zkSaved", tamberlo::makeRecord ({ { "ok", ok }, { "filename", fileName }, { "path", fullPath } }));
}
