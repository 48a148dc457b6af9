// The bridge's desktop routes: the sample dialogs of "pickSamples", the clipboard, the browser and the drag paths.

#include "BridgeFixture.h"

#include <gtest/gtest.h>

using namespace tamberlo;
using namespace tamberlo::test;

TEST (BridgeDispatch, PickSamplesOpensTheDialogForTheMode)
{
    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    // The "Folder" row differs from the first only in case and expects the values of "files": the
    // mode is compared case-sensitively, and an unmatched mode falls back to the multi-file
    // dialog. Only "audio" takes *.m4a.
    const struct
    {
        const char* mode;
        const char* title;
        const char* patterns;
        int flags;
    } cases[] = {
        { "folder", "Add a sample folder", "", Flags::openMode | Flags::canSelectDirectories },
        { "audio", "Open a drum loop or song", "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a",
          Flags::openMode | Flags::canSelectFiles },
        { "files", "Add samples", "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg",
          Flags::openMode | Flags::canSelectFiles | Flags::canSelectMultipleItems },
        { "Folder", "Add samples", "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg",
          Flags::openMode | Flags::canSelectFiles | Flags::canSelectMultipleItems },
    };
    for (const auto& c : cases)
    {
        // A new Bridge per row keeps the counts below at exactly one dialog and one event.
        Bridge bridge;
        bridge.send (juce::JSON::parse (juce::String (R"({"type": "pickSamples", "mode": ")") + c.mode + "\"}"));
        ASSERT_EQ (bridge.dialogs.size(), 1u);
        EXPECT_EQ (bridge.dialogs[0].title, c.title);
        EXPECT_EQ (bridge.dialogs[0].patterns, c.patterns);
        EXPECT_EQ (bridge.dialogs[0].flags, c.flags);
        EXPECT_EQ (bridge.dialogs[0].initialFile, bridge.editor->desktop.music);

        // An empty choice stands for a cancelled dialog. The page still gets an answer, an empty
        // folder list, so it isn't left waiting.
        bridge.finishDialog ({});
        ASSERT_EQ (bridge.events.size(), 1u);
        EXPECT_EQ (juce::JSON::toString (bridge.events[0].record, true), R"({"folders": []})") << c.mode;
    }
}

TEST (BridgeDispatch, PickedFilesAreGroupedByFolder)
{
    Bridge bridge;
    const auto b = bridge.folder ("lib/b-folder");
    const auto a = bridge.folder ("lib/a-folder");
    // Only three files are created in the two folders. "gone.wav", picked further down, is left
    // out on purpose.
    for (const auto* name : { "snare.wav", "kick.aif" })
        b.getChildFile (name).replaceWithText ("x");
    a.getChildFile ("hat.ogg").replaceWithText ("x");

    bridge.send (R"({"type": "pickSamples"})");
    // The last three entries must disappear from the answer: a file that does not exist, a folder,
    // and an empty juce::File.
    bridge.finishDialog ({ b.getChildFile ("snare.wav"), a.getChildFile ("hat.ogg"), b.getChildFile ("kick.aif"),
                           b.getChildFile ("gone.wav"), a, juce::File() });
    ASSERT_EQ (bridge.events.size(), 1u);
    const auto folders = bridge.events[0].record["folders"];
    ASSERT_EQ (folders.size(), 2);
    // a-folder comes first although a file of b-folder was picked first, so the folders are
    // sorted. Files inside a folder keep the order of picking: snare stays ahead of kick.
    EXPECT_EQ (folders[0]["path"].toString(), a.getFullPathName());
    EXPECT_EQ (folders[0]["name"].toString(), "a-folder");
    EXPECT_EQ (folders[1]["path"].toString(), b.getFullPathName());
    ASSERT_EQ (folders[1]["files"].size(), 2);
    const auto snare = folders[1]["files"][0];
    EXPECT_EQ (snare["path"].toString(), b.getChildFile ("snare.wav").getFullPathName());
    // "name" drops the extension, while "rel" keeps it.
    EXPECT_EQ (snare["name"].toString(), "snare");
    EXPECT_EQ (snare["rel"].toString(), "snare.wav");
    EXPECT_EQ (folders[1]["files"][1]["rel"].toString(), "kick.aif");
}

TEST (BridgeDispatch, AFolderScanListsAtMostFourThousandSamplesAtAnyDepth)
{
    Bridge bridge;
    const auto top = bridge.folder ("big");
    const auto deep = bridge.folder ("big/one/two");
    deep.getChildFile ("deep.wav").replaceWithText ("x");
    top.getChildFile ("loop.m4a").replaceWithText ("x");
    top.getChildFile ("readme.txt").replaceWithText ("x");

    bridge.send (R"({"type": "pickSamples", "mode": "folder"})");
    bridge.finishDialog ({ top });
    auto folder = bridge.events.back().record["folders"][0];
    EXPECT_EQ (folder["name"].toString(), "big");
    // The one match lies two folders down, and its "rel" is written from the chosen folder with
    // forward slashes.
    ASSERT_EQ (folder["files"].size(), 1) << "only sample files: no .m4a, no text";
    EXPECT_EQ (folder["files"][0]["rel"].toString(), "one/two/deep.wav");

    // With deep.wav this makes 5001 candidates, which the scan cuts to 4000. The new files are
    // empty, so a file is listed by its name and not by its contents.
    for (int i = 0; i < 5000; ++i)
        top.getChildFile ("s" + juce::String (i) + ".wav").create();
    bridge.send (R"({"type": "pickSamples", "mode": "folder"})");
    bridge.finishDialog ({ top });
    EXPECT_EQ (bridge.events.back().record["folders"][0]["files"].size(), 4000);

    bridge.send (R"({"type": "pickSamples", "mode": "folder"})");
    bridge.finishDialog ({ top.getChildFile ("readme.txt") });
    EXPECT_EQ (bridge.events.back().record["folders"].size(), 0) << "a file is not a folder";
}

TEST (BridgeDispatch, ADialogClosingAfterTheEditorAnswersNothing)
{
    Bridge bridge;
    bridge.send (R"({"type": "pickSamples"})");
    // Taking the callback out of the fixture imitates a system dialog that outlives the editor.
    // Calling it must neither touch the destroyed editor nor emit an event.
    auto done = std::move (bridge.pendingDialog);
    bridge.editor.reset();
    done ({});
    EXPECT_TRUE (bridge.events.empty());
}

TEST (BridgeDispatch, ClipboardBrowserAndDragPaths)
{
    Bridge bridge;
    bridge.send (R"({"type": "readClipboard", "reqId": 7})");
    bridge.send (R"({"type": "readClipboard"})");
    ASSERT_EQ (bridge.events.size(), 2u);
    // The page's reqId comes back with its type kept: a number stays a number, and a missing one
    // becomes an empty string instead of undefined.
    EXPECT_TRUE (bridge.events[0].record["reqId"].isInt() || bridge.events[0].record["reqId"].isDouble());
    EXPECT_EQ ((int) bridge.events[0].record["reqId"], 7);
    EXPECT_EQ (bridge.events[0].record["text"].toString(), "on the clipboard");
    EXPECT_TRUE (bridge.events[1].record["reqId"].isString());
    EXPECT_EQ (bridge.events[1].record["reqId"].toString(), "");

    for (const auto* url : { "http://example.com", "http:https://x", "HTTPS://example.com", "file:///etc/passwd", "" })
        bridge.send (R"({"type": "openExternal"})", { { "url", url } });
    EXPECT_TRUE (bridge.opened.empty());
    bridge.send (R"({"type": "openExternal", "url": "https://example.com/help"})");
    ASSERT_EQ (bridge.opened.size(), 1u);
    EXPECT_EQ (bridge.opened[0], "https://example.com/help");

    // Drops the two clipboard answers so that the count below covers the drag request alone.
    bridge.events.clear();
    bridge.send (R"({"type": "dragPaths", "id": "d1"})");
    ASSERT_EQ (bridge.events.size(), 1u);
    EXPECT_EQ (juce::JSON::toString (bridge.events[0].record, true), R"({"id": "d1", "paths": []})");
}
