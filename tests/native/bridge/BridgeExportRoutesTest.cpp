// The bridge's export routes: downloads into ~/Downloads or through a dialog, and the strip's export saved through a
// dialog.

#include "BridgeFixture.h"

#include <gtest/gtest.h>

using namespace tamberlo;
using namespace tamberlo::test;

// Sends download and export records through the fixture and checks the recorded events, the files
// on disk and the captured dialogs. With a Downloads folder present, a download is written at once
// and a "zkSaved" event reports its name and path; without one, a dialog opens and the event
// follows when finishDialog hands over a file. The saveExport route instead takes its bytes from
// the export held by the editor, which an earlier exportState or dragExport must have set, and
// sends no event.
TEST (BridgeDispatch, DownloadsLandInDownloadsUnderAFreeName)
{
    Bridge bridge;
    // The fixture creates home, Desktop and Music but not Downloads, so this call is what selects
    // the direct write instead of the dialog.
    const auto downloads = bridge.folder ("home/Downloads");
    downloads.getChildFile ("fill.wav").replaceWithText ("old");
    downloads.getChildFile ("fill(2).wav").replaceWithText ("old");
    const auto bytes = base64Of ("RIFF-new");

    // The cases share one folder and build on each other: the first takes fill(3).wav because
    // fill.wav and fill(2).wav exist, so the second, asking for that very name, moves on to
    // fill(4).wav. Slashes are dropped from names, so "../../up.wav" becomes "....up.wav" and
    // stays inside Downloads.
    const struct
    {
        const char* json;
        const char* written;
    } cases[] = {
        { R"({"type": "downloadExport", "filename": "fill.wav"})", "fill(3).wav" },
        { R"({"type": "downloadExport", "filename": "fill(3).wav"})", "fill(4).wav" },
        { R"({"type": "downloadExport"})", "export.wav" },
        { R"({"type": "downloadFree"})", "remap.mid" },
        { R"({"type": "downloadExport", "filename": "a/b.mid"})", "ab.mid" },
        { R"({"type": "downloadExport", "filename": "../../up.wav"})", "....up.wav" },
    };
    for (const auto& c : cases)
    {
        // Cleared so that index 0 is this case's event; dialogs are left to pile up, which lets
        // the check after the loop cover every case.
        bridge.events.clear();
        bridge.send (c.json, { { "base64", bytes } });
        ASSERT_EQ (bridge.events.size(), 1u) << c.json;
        const auto& saved = bridge.events[0].record;
        EXPECT_EQ (bridge.events[0].id, "zkSaved");
        EXPECT_TRUE ((bool) saved["ok"]);
        EXPECT_EQ (saved["filename"].toString(), c.written);
        EXPECT_EQ (saved["path"].toString(), downloads.getChildFile (c.written).getFullPathName());
        EXPECT_EQ (downloads.getChildFile (c.written).loadFileAsString(), "RIFF-new");
    }
    EXPECT_EQ (downloads.getChildFile ("fill.wav").loadFileAsString(), "old");
    EXPECT_TRUE (bridge.dialogs.empty());
}

TEST (BridgeDispatch, DownloadsWithNothingToWriteDoNothing)
{
    Bridge bridge;
    const auto downloads = bridge.folder ("home/Downloads");
    // 67,108,864 bytes is 64 MiB, the smallest size refused here; the block one byte shorter
    // further down is written.
    juce::MemoryBlock limit (67'108'864, true);
    const auto tooLarge = juce::Base64::toBase64 (limit.getData(), limit.getSize());
    // "QUJD" alone is a complete group, so the extra "=" makes five characters, which is no valid
    // base64 length.
    for (const auto& [json, base64] : std::vector<std::pair<const char*, juce::String>>{
             { R"({"type": "downloadExport"})", "" },
             { R"({"type": "downloadExport"})", "!!!!" },
             { R"({"type": "downloadExport"})", "QUJD" + juce::String ("=") },
             { R"({"type": "downloadFree"})", "" },
             { R"({"type": "downloadFree"})", tooLarge },
         })
        bridge.send (json, { { "base64", base64 } });
    // Not even a failed "zkSaved" is sent for these requests.
    EXPECT_TRUE (bridge.events.empty());
    EXPECT_TRUE (bridge.dialogs.empty());
    EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    juce::MemoryBlock justUnder (67'108'863, true);
    bridge.send (R"({"type": "downloadFree"})",
                 { { "base64", juce::Base64::toBase64 (justUnder.getData(), justUnder.getSize()) } });
    ASSERT_EQ (bridge.events.size(), 1u);
    EXPECT_EQ (downloads.getChildFile ("remap.mid").getSize(), 67'108'863);
}

TEST (BridgeDispatch, WithoutADownloadsFolderTheSaveDialogTakesOver)
{
    Bridge bridge; // the fake home has no Downloads folder
    bridge.send (R"({"type": "downloadExport"})", { { "base64", base64Of ("bytes") } });
    EXPECT_TRUE (bridge.events.empty());
    ASSERT_EQ (bridge.dialogs.size(), 1u);
    EXPECT_EQ (bridge.dialogs[0].title, "Save export.wav");
    EXPECT_EQ (bridge.dialogs[0].initialFile, bridge.editor->desktop.desktop.getChildFile ("export.wav"));
    EXPECT_EQ (bridge.dialogs[0].patterns, "*.wav");
    EXPECT_TRUE ((bridge.dialogs[0].flags & juce::FileBrowserComponent::saveMode) != 0);

    const auto chosen = bridge.folder ("chosen").getChildFile ("mine.wav");
    bridge.finishDialog ({ chosen });
    ASSERT_EQ (bridge.events.size(), 1u);
    EXPECT_TRUE ((bool) bridge.events[0].record["ok"]);
    // The reported name is that of the chosen file, not the export.wav first proposed.
    EXPECT_EQ (bridge.events[0].record["filename"].toString(), "mine.wav");
    EXPECT_EQ (bridge.events[0].record["path"].toString(), chosen.getFullPathName());
    EXPECT_EQ (chosen.loadFileAsString(), "bytes");

    // A write that fails is reported, not hidden.
    bridge.send (R"({"type": "downloadExport"})", { { "base64", base64Of ("bytes") } });
    bridge.folder ("chosen/a-folder/inside"); // a folder with contents cannot be replaced by a file
    // Events are not cleared in this test, so the failure arrives as the second one, at index 1.
    bridge.finishDialog ({ bridge.folder ("chosen/a-folder") });
    ASSERT_EQ (bridge.events.size(), 2u);
    EXPECT_FALSE ((bool) bridge.events[1].record["ok"]);
    EXPECT_EQ (bridge.events[1].record["filename"].toString(), "a-folder");

    bridge.send (R"({"type": "downloadExport"})", { { "base64", base64Of ("bytes") } });
    bridge.finishDialog ({});
    EXPECT_EQ (bridge.events.size(), 2u) << "cancelled: nothing";
}

TEST (BridgeDispatch, SaveExportUsesTheCurrentExportThroughADialog)
{
    Bridge bridge;
    bridge.send (R"({"type": "saveExport"})");
    EXPECT_TRUE (bridge.dialogs.empty()) << "no export yet";

    bridge.send (R"({"type": "exportState", "filename": "Fill 12 - 120bpm.wav"})", { { "base64", base64Of ("WAVE") } });
    EXPECT_EQ (bridge.editor->getExportFilename(), "Fill 12 - 120bpm.wav");
    bridge.send (R"({"type": "saveExport"})");
    ASSERT_EQ (bridge.dialogs.size(), 1u);
    EXPECT_EQ (bridge.dialogs[0].title, "Save groove");
    EXPECT_EQ (bridge.dialogs[0].initialFile, bridge.editor->desktop.desktop.getChildFile ("Fill 12 - 120bpm.wav"));
    EXPECT_EQ (bridge.dialogs[0].patterns, "*.wav");
    const auto chosen = bridge.folder ("out").getChildFile ("saved.wav");
    // At 16 characters this outlasts the four of "WAVE", so a write that did not truncate the file
    // would leave a tail and fail the comparison.
    chosen.replaceWithText ("older and longer");
    bridge.finishDialog ({ chosen });
    EXPECT_EQ (chosen.loadFileAsString(), "WAVE");
    EXPECT_TRUE (bridge.events.empty()) << "no answer to the page";

    // dragExport opens a dialog straight away here and also replaces the stored export. The empty
    // filename falls back to groove.mid for bytes that begin with the MIDI header tag.
    bridge.send (R"({"type": "dragExport", "filename": ""})", { { "base64", base64Of ("MThd") } });
    ASSERT_EQ (bridge.dialogs.size(), 2u);
    EXPECT_EQ (bridge.dialogs[1].initialFile.getFileName(), "groove.mid");
    EXPECT_EQ (bridge.dialogs[1].patterns, "*.mid");
    EXPECT_EQ (bridge.editor->getExportBase64(), base64Of ("MThd"));

    // An exportState without fields clears both the stored bytes and the name.
    bridge.send (R"({"type": "exportState"})");
    EXPECT_TRUE (bridge.editor->getExportBase64().isEmpty());
    EXPECT_TRUE (bridge.editor->getExportFilename().isEmpty());
}
