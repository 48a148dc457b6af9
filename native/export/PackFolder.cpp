#include "PackFolder.h"

#include "ExportFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tamberlo
{
namespace
{
    /// Tries before a name that keeps turning out taken (a dangling link that `firstFreeFile`
    /// cannot see, a racing writer) is given up.
    constexpr int nameAttempts = 16;

    /// A descriptor closed when it leaves scope.
    struct Descriptor
    {
        int fd = -1;
        explicit Descriptor (int d) : fd (d) {}
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;
    };

    /// Renames `from` to `to` inside `dir` unless `to` exists (errno EEXIST then). Where the file
    /// system cannot rename without replacing, a hard link and the temporary's removal do the same.
    bool renameWithoutReplacing (int dir, const char* from, const char* to)
    {
#if defined(__linux__)
        if (::renameat2 (dir, from, dir, to, RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
#endif
        if (::linkat (dir, from, dir, to, 0) != 0)
            return false;
        ::unlinkat (dir, from, 0);
        return true;
    }

    bool writeAll (int fd, const char* data, std::size_t size, const std::atomic<bool>* cancelled)
    {
        // Written in pieces so that a cancel is heard within one piece.
        constexpr std::size_t piece = 1 << 20;
        while (size > 0)
        {
            if (cancelled != nullptr && cancelled->load())
                return false;
            const auto n = ::write (fd, data, std::min (size, piece));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<std::size_t> (n);
        }
        return true;
    }
} // namespace

std::optional<PackFolder> PackFolder::create (const juce::File& parent, const juce::String& name)
{
    if (parent.getFullPathName().isEmpty() || ! parent.isDirectory())
        return std::nullopt;
    const auto legal = legalSingleFileName (name);
    for (int attempt = 0; attempt < nameAttempts; ++attempt)
    {
        const auto candidate = firstFreeFile (parent, legal);
        // mkdir never follows a link in its last component: a name that is a link fails here.
        if (::mkdir (candidate.getFullPathName().toRawUTF8(), 0755) != 0)
        {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        const Descriptor dir (
            ::open (candidate.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info
        {
        };
        if (dir.fd < 0 || ::fstat (dir.fd, &info) != 0)
            return std::nullopt;
        return PackFolder (candidate, info.st_dev, info.st_ino);
    }
    return std::nullopt;
}

std::optional<juce::File>
PackFolder::write (const juce::String& name, const juce::MemoryBlock& bytes, const std::atomic<bool>* cancelled) const
{
    if (cancelled != nullptr && cancelled->load())
        return std::nullopt;
    const Descriptor dir (
        ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info
    {
    };
    if (dir.fd < 0 || ::fstat (dir.fd, &info) != 0 || info.st_dev != device || info.st_ino != inode)
        return std::nullopt;

    // Hidden and unlikely: never one of the page's names, and removed on every failure.
    const auto temporary = ".pack-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".part";
    {
        Descriptor out (
            ::openat (dir.fd, temporary.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (out.fd < 0)
            return std::nullopt;
        const bool written = writeAll (out.fd, static_cast<const char*> (bytes.getData()), bytes.getSize(), cancelled);
        // A file system may report a failed write only when the file is closed.
        const bool closed = ::close (std::exchange (out.fd, -1)) == 0;
        if (! written || ! closed)
        {
            ::unlinkat (dir.fd, temporary.toRawUTF8(), 0);
            return std::nullopt;
        }
    }

    const auto legal = legalSingleFileName (name);
    for (int attempt = 0; attempt < nameAttempts; ++attempt)
    {
        if (cancelled != nullptr && cancelled->load())
            break;
        const auto target = firstFreeFile (folder, legal);
        if (renameWithoutReplacing (dir.fd, temporary.toRawUTF8(), target.getFileName().toRawUTF8()))
            return target;
        if (errno != EEXIST)
            break;
    }
    ::unlinkat (dir.fd, temporary.toRawUTF8(), 0);
    return std::nullopt;
}

void PackRegistry::add (const juce::String& packId, const PackFolder& folder)
{
    const std::lock_guard<std::mutex> guard (lock);
    open.erase (std::remove_if (open.begin(), open.end(), [&] (const auto& entry) { return entry.first == packId; }),
                open.end());
    if (open.size() >= maxOpen)
        open.erase (open.begin());
    open.emplace_back (packId, folder);
}

std::optional<PackFolder> PackRegistry::find (const juce::String& packId) const
{
    const std::lock_guard<std::mutex> guard (lock);
    for (const auto& entry : open)
        if (entry.first == packId)
            return entry.second;
    return std::nullopt;
}

} // namespace tamberlo
