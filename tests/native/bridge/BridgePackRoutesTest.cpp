/*
 * Drives the pack export messages through a Bridge and checks both the answer records and what
 * lands on disk. An exportPackOpen makes a folder for a pack id and is answered by zkPackOpened;
 * an exportPackFile then names that id, carries its bytes as base64 and is answered by
 * zkPackWritten. The first test takes the folder in Downloads without a dialog, the second ends
 * the folder dialog by hand, once empty and once with a choice.
 */
#include "BridgeFixture.h"

using namespace tamberlo;
using namespace tamberlo::test;

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Without an answer this gives a void var, whose properties read as void too, so a missing answer
// fails the value checks instead of crashing on back().
juce::var lastOf (Bridge& bridge, const char* id)
{
    const auto answers = bridge.awaitAnswers (id);
    return answers.empty() ? juce::var() : answers.back().record;
}
} // namespace

TEST (BridgePackRoutes, APackIsMadeOnceInDownloadsAndEachFileIsAnsweredFromInsideIt)
{
    Bridge bridge;
    const auto downloads = bridge.folder ("home/Downloads");
    bridge.send (R"({"type": "exportPackOpen", "packId": "p1", "pick": false})", { { "name", utf8 ("Loop — pack") } });
    const auto opened = lastOf (bridge, "zkPackOpened");
    EXPECT_EQ (opened["packId"].toString(), "p1");
    EXPECT_TRUE ((bool) opened["ok"]);
    const auto folder = downloads.getChildFile (utf8 ("Loop — pack"));
    EXPECT_EQ (opened["path"].toString(), folder.getFullPathName());
    EXPECT_TRUE (folder.isDirectory());

    const struct
    {
        const char* packId;
        const char* filename;
        juce::String base64;
        bool ok;
        const char* error;
    } cases[] = {
        { "p1", "01 Loop - Kick.wav", base64Of ("abc"), true, "" },
        { "p1", "../../escape.wav", base64Of ("def"), true, "" },
        { "other", "02 Loop - Snare.wav", base64Of ("abc"), false, "not found" },
        { "p1", "03 Loop - Hat.wav", "!!!!", false, "bad request" },
        { "p1", "04 Loop - Tom.wav", "", false, "bad request" },
    };
    for (const auto& c : cases)
    {
        // An answer left from the row before must not pass for this row's.
        bridge.events.clear();
        bridge.send (R"({"type": "exportPackFile"})",
                     { { "packId", c.packId }, { "filename", c.filename }, { "base64", c.base64 } });
        const auto answer = lastOf (bridge, "zkPackWritten");
        EXPECT_EQ (answer["packId"].toString(), c.packId) << c.filename;
        // The answer repeats the filename as it was sent, even where the file on disk got another
        // name; only "path" tells where it went.
        EXPECT_EQ (answer["filename"].toString(), c.filename) << c.filename;
        EXPECT_EQ ((bool) answer["ok"], c.ok) << c.filename;
        EXPECT_EQ (answer["error"].toString(), c.error) << c.filename;
        if (c.ok)
            EXPECT_EQ (juce::File (answer["path"].toString()).getParentDirectory(), folder) << c.filename;
    }
    EXPECT_EQ (folder.getChildFile ("01 Loop - Kick.wav").loadFileAsString(), "abc");
    // The slashes are dropped and the dots stay, so "../../escape.wav" becomes the plain name
    // "....escape.wav" inside the pack folder.
    EXPECT_EQ (folder.getChildFile ("....escape.wav").loadFileAsString(), "def");
    // Five files were sent and two taken: the three refused ones leave nothing behind, not even an
    // empty file.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
    EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (BridgePackRoutes, APickedFolderHoldsThePackAndAClosedDialogSaysSo)
{
    Bridge bridge;
    bridge.send (R"({"type": "exportPackOpen", "packId": "p2", "name": "Groove pack", "pick": true})");
    ASSERT_EQ (bridge.dialogs.size(), 1u);
    EXPECT_TRUE ((bridge.dialogs.back().flags & juce::FileBrowserComponent::canSelectDirectories) != 0);
    // An empty result stands for a dialog closed without a choice.
    bridge.finishDialog ({});
    const auto closed = lastOf (bridge, "zkPackOpened");
    EXPECT_FALSE ((bool) closed["ok"]);
    EXPECT_EQ (closed["error"].toString(), "cancelled");

    bridge.events.clear();
    const auto picked = bridge.folder ("picked");
    bridge.send (R"({"type": "exportPackOpen", "packId": "p3", "name": "Groove pack", "pick": true})");
    bridge.finishDialog ({ picked });
    const auto opened = lastOf (bridge, "zkPackOpened");
    EXPECT_TRUE ((bool) opened["ok"]);
    // The pack gets its own subfolder in the picked folder, named after the pack.
    EXPECT_EQ (opened["path"].toString(), picked.getChildFile ("Groove pack").getFullPathName());
}
