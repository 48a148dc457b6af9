#include "FileDrag.h"

#include "ExportFiles.h"
#include "codec/WavBridgeCodec.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamberlo
{

namespace
{
    /// Why `folder` may not hold this user's drag files, or nothing when it may: it must be a
    /// directory itself (a symbolic link is refused, never followed) owned by this user. With
    /// `makePrivate` it is made (mode 0700) when missing and its mode narrowed to 0700; without,
    /// it must not be writable by others.
    std::optional<juce::String> unsafeFolder (const juce::File& folder, bool makePrivate)
    {
        const auto path = folder.getFullPathName().toStdString();
        if (makePrivate && ::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
            return juce::String (std::strerror (errno));
        const int fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return errno == ELOOP ? juce::String ("a symbolic link") : juce::String (std::strerror (errno));
        struct stat info
        {
        };
        std::optional<juce::String> problem;
        if (::fstat (fd, &info) != 0)
            problem = juce::String (std::strerror (errno));
        else if (info.st_uid != ::geteuid())
            problem = juce::String ("owned by another user");
        else if (makePrivate && (info.st_mode & 077) != 0 && ::fchmod (fd, 0700) != 0)
            problem = juce::String (std::strerror (errno));
        else if (! makePrivate && (info.st_mode & 022) != 0)
            problem = juce::String ("writable by others");
        ::close (fd);
        return problem;
    }
} // namespace

juce::File dragTempFolder()
{
    // The runtime folder is this user's alone (mode 0700) and emptied at log-out.
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    if (juce::File::isAbsolutePath (runtime) && ! unsafeFolder (juce::File (runtime), false))
        return juce::File (runtime);
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("tamberlo-" + juce::String ((juce::int64)::geteuid()));
}

std::optional<juce::File>
writeDragFile (const juce::File& tempFolder, const juce::String& fileName, const juce::String& base64)
{
    juce::MemoryBlock bytes;
    if (! decodeBase64Strict (base64, bytes))
        return std::nullopt;

    // A per-user folder in a shared one (the fallback of dragTempFolder) is made here when
    // missing; an existing one must be this user's and closed to others, so that nobody else
    // can swap the drag folder for a link between the checks below and the write.
    const auto folder = tempFolder.getChildFile ("Sablewick");
    auto problem = unsafeFolder (tempFolder, ! tempFolder.exists());
    if (! problem)
        problem = unsafeFolder (folder, true);
    if (problem)
    {
        juce::Logger::writeToLog ("Export drag: cannot make " + folder.getFullPathName() + ": " + *problem);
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
