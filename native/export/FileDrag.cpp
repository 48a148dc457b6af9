#include "FileDrag.h"

#include "ExportFiles.h"
#include "bridge/WavBridgeCodec.h"

namespace tamberlo
{

std::optional<juce::File>
writeDragFile (const juce::File& tempFolder, const juce::String& fileName, const juce::String& base64)
{
    juce::MemoryBlock bytes;
    if (! decodeBase64Strict (base64, bytes))
        return std::nullopt;

    const auto folder = tempFolder.getChildFile ("Sablewick");
    folder.createDirectory();
    const auto file = folder.getChildFile (legalSingleFileName (fileName));
    file.deleteFile();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

juce::StringArray filesOnDragPasteboard() { return {}; }

} // namespace tamberlo
