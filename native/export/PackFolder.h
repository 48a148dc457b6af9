#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tamberlo
{

/// One pack's folder: a new folder made once inside a parent (Downloads or a folder the user
/// picked), into which files are written by name only. Names follow the Downloads save's rules
/// (`legalSingleFileName`, "(2)" for a name that exists), so no name reaches outside the folder.
///
/// Every write goes through the folder as it was created: it is opened without following a
/// symbolic link and must still be the same directory (device and inode); a folder that was
/// removed, renamed away or replaced by a link or another folder refuses further writes. A file
/// is written into a temporary name in the folder and then renamed to its own name without
/// replacing anything, so a name is either absent or whole; a failed or cancelled write removes
/// its temporary file.
///
/// Threads: any (the editor runs `create` and `write` on its job pool). The object is a value;
/// copies refer to the same folder.
class PackFolder
{
public:
    /// Makes the folder for `name` in `parent`: the legal single name, or the first free
    /// "name(k)" when something (a file, a folder, a link, even a dangling one) has that name.
    /// Nothing when `parent` is not an existing directory or the folder cannot be made.
    static std::optional<PackFolder> create (const juce::File& parent, const juce::String& name);

    /// The folder as created.
    const juce::File& getFolder() const noexcept { return folder; }

    /// Writes `bytes` as the file `name` in the folder (its legal single name, or the next free
    /// "(k)" name); the file written, or nothing when the folder is no longer the one created,
    /// `cancelled` is set, or the write fails.
    std::optional<juce::File> write (const juce::String& name,
                                     const juce::MemoryBlock& bytes,
                                     const std::atomic<bool>* cancelled = nullptr) const;

    /// Bytes one file of a pack may hold (one byte under 64 MiB, as for any download).
    static constexpr std::size_t maxFileBytes = 67'108'863;

private:
    PackFolder (const juce::File& f, dev_t d, ino_t i) : folder (f), device (d), inode (i) {}

    juce::File folder;
    dev_t device{};
    ino_t inode{};
};

/// The packs a page has open, by the page's pack id: the folder each "exportPackFile" request
/// writes into. At most `maxOpen` are kept; opening one more forgets the oldest, whose later
/// files are refused. Any thread (a pack is opened on the job pool, written from it too).
class PackRegistry
{
public:
    static constexpr std::size_t maxOpen = 4;

    void add (const juce::String& packId, const PackFolder& folder);
    std::optional<PackFolder> find (const juce::String& packId) const;

private:
    mutable std::mutex lock;
    std::vector<std::pair<juce::String, PackFolder>> open;
};

} // namespace tamberlo
