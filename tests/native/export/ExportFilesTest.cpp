/*
 * Checks how exported bytes are written into a folder without replacing what is there. Each case
 * calls writeWithoutOverwriting on a temporary folder and looks at the name, place and content of
 * the file that comes back, or at the empty result on failure.
 */
#include "export/ExportFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tamberlo;

using tamberlo::test::TempFolder;

TEST (ExportFiles, CollisionsTakeTheNextFreeNumber)
{
    // A number already at the end of the stem is counted up, so fill(3) becomes fill(4). The (x)
    // in take(x) is not a number, so it stays and (2) follows it. The suffix goes before the
    // extension, or at the end when there is none.
    const struct
    {
        std::vector<const char*> existing;
        const char* name;
        const char* written;
    } cases[] = {
        { {}, "fill.wav", "fill.wav" },
        { { "fill.wav" }, "fill.wav", "fill(2).wav" },
        { { "fill.wav", "fill(2).wav" }, "fill.wav", "fill(3).wav" },
        { { "fill(3).wav" }, "fill(3).wav", "fill(4).wav" },
        { { "take(x).mid" }, "take(x).mid", "take(x)(2).mid" },
        { { "remap" }, "remap", "remap(2)" },
    };
    for (const auto& c : cases)
    {
        // A new folder for every case keeps one case's files from taking names in the next.
        const TempFolder temp;
        for (const auto* name : c.existing)
            temp.touch (name);
        const auto file = writeWithoutOverwriting (temp.folder, c.name, juce::MemoryBlock ("abc", 3));
        ASSERT_TRUE (file.has_value()) << c.name;
        EXPECT_EQ (file->getFileName(), c.written);
        EXPECT_EQ (file->loadFileAsString(), "abc");
    }
}

TEST (ExportFiles, NamesNeverReachIntoSubfoldersAndMissingFoldersFail)
{
    const TempFolder temp;
    const auto file = writeWithoutOverwriting (temp.folder, "a/b.mid", juce::MemoryBlock ("m", 1));
    ASSERT_TRUE (file.has_value());
    EXPECT_EQ (file->getParentDirectory(), temp.folder);
    EXPECT_FALSE (file->getFileName().containsChar ('/'));

    const auto outside = writeWithoutOverwriting (temp.folder, "../../escape.wav", juce::MemoryBlock ("m", 1));
    ASSERT_TRUE (outside.has_value());
    EXPECT_EQ (outside->getParentDirectory(), temp.folder);

    // The target folder is not created on demand: a parent that does not exist gives no file.
    EXPECT_FALSE (writeWithoutOverwriting (temp.folder.getChildFile ("missing"), "x.wav", juce::MemoryBlock ("m", 1)));
    EXPECT_FALSE (writeWithoutOverwriting (juce::File(), "x.wav", juce::MemoryBlock ("m", 1)));

    // Names that would be the folder itself or its parent get a name of their own.
    for (const auto* name : { "", "..", ".", "/" })
    {
        const auto odd = writeWithoutOverwriting (temp.folder, name, juce::MemoryBlock ("m", 1));
        ASSERT_TRUE (odd.has_value()) << name;
        EXPECT_EQ (odd->getParentDirectory(), temp.folder) << name;
        EXPECT_TRUE (odd->existsAsFile()) << name;
    }
}
