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
    const auto made = folder.createDirectory();
    if (made.failed())
    {
        juce::Logger::writeToLog ("Export drag: cannot make " + folder.getFullPathName() + ": "
                                  + made.getErrorMessage());
        return std::nullopt;
    }

    const auto file = folder.getChildFile (legalSingleFileName (fileName));
    file.deleteFile();
    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
    {
        juce::Logger::writeToLog ("Export drag: cannot write " + file.getFullPathName());
        return std::nullopt;
    }
    return file;
}

juce::String fileUri (const juce::File& file)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto path = file.getFullPathName();
    const char* utf8 = path.toRawUTF8();
    const size_t size = path.getNumBytesAsUTF8();

    std::string uri = "file://";
    uri.reserve (uri.size() + size * 3);
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = (unsigned char) utf8[i];
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                          || c == '.' || c == '_' || c == '~' || c == '/';
        if (keep)
        {
            uri += (char) c;
            continue;
        }
        uri += '%';
        uri += hex[c >> 4];
        uri += hex[c & 15];
    }
    return juce::String (uri); // pure ASCII
}

bool startFileDrag (const juce::File& file, juce::Component& source, std::function<void()> ended)
{
#if JUCE_LINUX || JUCE_BSD
    // The X11 drag announces a text/uri-list; the framework passes an entry that already has a
    // scheme through as it is, and would otherwise prefix the raw path with "file://".
    const juce::String entry = fileUri (file);
#else
    const juce::String entry = file.getFullPathName();
#endif
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (juce::StringArray (entry), false, &source,
                                                                       std::move (ended));
}

juce::StringArray filesOnDragPasteboard() { return {}; }

} // namespace tamberlo
