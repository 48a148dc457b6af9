/*
 * Tests the folder that a pack of exports is written into, and the registry that finds open packs
 * by id. PackFolder::create makes the folder under a cleaned, unused name, and write then adds
 * files to that very folder. The tests rearrange the disk between those two calls, with links and
 * swapped folders, to check that a write never lands anywhere else. PackRegistry keeps a limited
 * number of packs, and the oldest goes first.
 */
#include "export/PackFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tamberlo;

using tamberlo::test::TempFolder;

namespace
{
const juce::MemoryBlock someBytes ("fill", 4);

// The text holds bytes beyond ASCII, which a juce::String built from a plain char pointer does not
// read as UTF-8.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

/// Every name in `folder`, hidden ones included, without following links.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    // Directory order is not fixed, so sorting makes the lists comparable.
    names.sort (false);
    return names;
}

bool makeLink (const juce::File& target, const juce::File& link)
{
    // symlink does not require its target to exist, so this can also make a dangling link.
    return ::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

TEST (PackFolder, IsMadeOnceUnderItsLegalNameAndTakesTheNextNumberWhenTaken)
{
    const TempFolder temp;
    const auto name = utf8 ("Tamberlo Break  funk break — pack");
    const auto first = PackFolder::create (temp.folder, name);
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (first->getFolder().getFileName(), name);
    EXPECT_TRUE (first->getFolder().isDirectory());

    const auto second = PackFolder::create (temp.folder, name);
    ASSERT_TRUE (second.has_value());
    // A folder name has no extension to keep at the end, so the number is simply appended.
    EXPECT_EQ (second->getFolder().getFileName(), name + "(2)");

    // Names with separators stay one folder inside the parent.
    for (const auto* raw : { "../../escape", "/etc/evil", "a/b", "..", "" })
    {
        const auto odd = PackFolder::create (temp.folder, raw);
        ASSERT_TRUE (odd.has_value()) << raw;
        EXPECT_EQ (odd->getFolder().getParentDirectory(), temp.folder) << raw;
    }
    EXPECT_FALSE (PackFolder::create (temp.folder.getChildFile ("missing"), "pack"));
    EXPECT_FALSE (PackFolder::create (juce::File(), "pack"));
}

TEST (PackFolder, FilesStayInsideTheFolderWhateverTheirNames)
{
    const TempFolder temp;
    const auto pack = PackFolder::create (temp.folder, "pack");
    ASSERT_TRUE (pack.has_value());
    // The cases share one pack, so their order matters: the second Kick Run finds the first and
    // becomes (2). Separators are removed and the dots stay, so ../../escape.wav becomes
    // ....escape.wav. A name of dots alone falls back to untitled.
    const struct
    {
        const char* name;
        const char* written;
    } cases[] = {
        { "01 Loop - Kick Run.wav", "01 Loop - Kick Run.wav" },
        { "01 Loop - Kick Run.wav", "01 Loop - Kick Run(2).wav" },
        { "../../escape.wav", "....escape.wav" },
        { "/tmp/absolute.mid", "tmpabsolute.mid" },
        { "a/b.mid", "ab.mid" },
        { "..", "untitled" },
    };
    for (const auto& c : cases)
    {
        const auto file = pack->write (c.name, someBytes);
        ASSERT_TRUE (file.has_value()) << c.name;
        EXPECT_EQ (file->getParentDirectory(), pack->getFolder()) << c.name;
        EXPECT_EQ (file->getFileName(), c.written) << c.name;
        EXPECT_EQ (file->loadFileAsString(), "fill") << c.name;
    }
    // Nothing outside the pack folder but the folder itself, and no temporary file inside it.
    EXPECT_EQ (namesIn (temp.folder), juce::StringArray ("pack"));
    for (const auto& name : namesIn (pack->getFolder()))
        EXPECT_FALSE (name.startsWith (".pack-")) << name;
}

TEST (PackFolder, LinksAreNeverFollowed)
{
    const TempFolder temp, elsewhere;
    // A link where the pack folder would go: the pack gets a folder of its own beside it.
    ASSERT_TRUE (makeLink (elsewhere.folder, temp.folder.getChildFile ("pack")));
    // The link counts as a taken name, so create moves on to pack(2) and leaves the link as it is.
    const auto pack = PackFolder::create (temp.folder, "pack");
    ASSERT_TRUE (pack.has_value());
    EXPECT_EQ (pack->getFolder().getFileName(), "pack(2)");
    ASSERT_TRUE (pack->write ("one.wav", someBytes).has_value());
    EXPECT_TRUE (namesIn (elsewhere.folder).isEmpty());

    // A dangling link in the folder's place is never made into a folder through the link: the
    // pack is refused (the name rule does not see such a link as taken).
    const auto nowhere = temp.folder.getChildFile ("nowhere");
    ASSERT_TRUE (makeLink (nowhere, temp.folder.getChildFile ("solo")));
    EXPECT_FALSE (PackFolder::create (temp.folder, "solo").has_value());
    EXPECT_FALSE (nowhere.exists());

    // The pack folder swapped for a link after it was made: writes are refused.
    const auto moved = temp.folder.getChildFile ("moved");
    // The real folder lives on under another name, while the path that pack remembers now leads to
    // elsewhere.
    ASSERT_TRUE (pack->getFolder().moveFileTo (moved));
    ASSERT_TRUE (makeLink (elsewhere.folder, pack->getFolder()));
    EXPECT_FALSE (pack->write ("two.wav", someBytes).has_value());
    EXPECT_TRUE (namesIn (elsewhere.folder).isEmpty());

    // ... and so is another real folder in its place.
    ASSERT_TRUE (pack->getFolder().deleteFile());
    ASSERT_TRUE (pack->getFolder().createDirectory());
    // The path and the kind of entry both match again, yet this is not the folder that create
    // made, so matching by path is not enough.
    EXPECT_FALSE (pack->write ("three.wav", someBytes).has_value());
    EXPECT_TRUE (namesIn (pack->getFolder()).isEmpty());
}

TEST (PackFolder, ACancelledWriteLeavesNothingBehind)
{
    const TempFolder temp;
    const auto pack = PackFolder::create (temp.folder, "pack");
    ASSERT_TRUE (pack.has_value());
    // Already set before the write begins, so the write must give up and also remove whatever it
    // had started.
    const std::atomic<bool> cancelled{ true };
    juce::MemoryBlock big (3 << 20, true);
    EXPECT_FALSE (pack->write ("big.wav", big, &cancelled).has_value());
    EXPECT_TRUE (namesIn (pack->getFolder()).isEmpty());

    const std::atomic<bool> running{ false };
    const auto file = pack->write ("big.wav", big, &running);
    ASSERT_TRUE (file.has_value());
    EXPECT_EQ (file->getSize(), (juce::int64) big.getSize());
    // The plain name without (2) shows that the cancelled attempt did not leave the name taken.
    EXPECT_EQ (namesIn (pack->getFolder()), juce::StringArray ("big.wav"));
}

TEST (PackRegistry, FindsOpenPacksByIdAndForgetsTheOldestBeyondItsLimit)
{
    const TempFolder temp;
    PackRegistry registry;
    std::vector<PackFolder> folders;
    // Runs to maxOpen inclusive, which adds one pack more than the limit, so exactly id0 has to
    // go.
    for (int i = 0; i <= (int) PackRegistry::maxOpen; ++i)
    {
        // The repeated name gives pack, pack(2), pack(3) and so on, so comparing folders below
        // tells the entries apart.
        folders.push_back (*PackFolder::create (temp.folder, "pack"));
        registry.add ("id" + juce::String (i), folders.back());
    }
    EXPECT_FALSE (registry.find ("id0").has_value());
    for (int i = 1; i <= (int) PackRegistry::maxOpen; ++i)
    {
        const auto found = registry.find ("id" + juce::String (i));
        ASSERT_TRUE (found.has_value()) << i;
        EXPECT_EQ (found->getFolder(), folders[(size_t) i].getFolder());
    }
    EXPECT_FALSE (registry.find ("").has_value());
}
