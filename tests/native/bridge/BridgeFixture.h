// The fixture of the bridge dispatcher's tests: an editor whose page requests are sent by the
// test and whose answers and desktop calls are recorded.

#pragma once

#include "TestSupport.h"
#include "codec/WavBridgeCodec.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamberlo::test
{
inline juce::var parse (const char* json) { return juce::JSON::parse (juce::String (json)); }

inline juce::String base64Of (const juce::String& text)
{
    return juce::Base64::toBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/// An editor whose events are recorded and whose desktop is fake: dialogs wait for the test,
/// the browser and clipboard are recorded, and the home, Desktop, Music and temporary folders
/// lie in a folder of the test's own.
struct Bridge
{
    struct Event
    {
        juce::String id;
        juce::var record;
    };

    TempFolder root;
    std::unique_ptr<SablewickProcessor> processor;
    std::unique_ptr<SablewickEditor> editor;
    std::vector<Event> events;
    std::vector<SablewickEditor::DesktopServices::Dialog> dialogs;
    SablewickEditor::DesktopServices::DialogDone pendingDialog;
    std::vector<juce::String> opened;
    juce::String clipboard = "on the clipboard";

    explicit Bridge (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3)
        : processor (makeProcessor (48000.0, 512, wrapper))
    {
        openEditor();
    }

    ~Bridge()
    {
        editor.reset();
        pumpMessagesUntil ([] { return SablewickEditor::backgroundAnswersInFlight() == 0; });
    }

    void openEditor()
    {
        editor = std::make_unique<SablewickEditor> (*processor);
        editor->emitForTesting = [this] (const juce::Identifier& id, const juce::var& record) {
            events.push_back ({ id.toString(), record });
        };
        auto& desktop = editor->desktop;
        desktop.openDialog = [this] (const SablewickEditor::DesktopServices::Dialog& dialog,
                                     SablewickEditor::DesktopServices::DialogDone done)
        {
            dialogs.push_back (dialog);
            pendingDialog = std::move (done);
        };
        desktop.openInBrowser = [this] (const juce::URL& url) { opened.push_back (url.toString (true)); };
        desktop.clipboardText = [this] { return clipboard; };
        desktop.home = folder ("home");
        desktop.desktop = folder ("home/Desktop");
        desktop.music = folder ("home/Music");
        desktop.temp = folder ("tmp");
    }

    juce::File folder (const char* path) const
    {
        auto f = root.folder.getChildFile (path);
        f.createDirectory();
        return f;
    }

    void send (const juce::var& record) { editor->handleFromPage (record); }
    void send (const char* json) { send (parse (json)); }

    /// Sends a record built from JSON with extra fields set in code (large or binary values).
    void send (const char* json, std::initializer_list<std::pair<const char*, juce::var>> fields)
    {
        auto record = parse (json);
        for (const auto& [name, value] : fields)
            record.getDynamicObject()->setProperty (name, value);
        send (record);
    }

    std::vector<Event> named (const char* id) const
    {
        std::vector<Event> found;
        for (const auto& e : events)
            if (e.id == id)
                found.push_back (e);
        return found;
    }

    /// Waits for the background answers in flight and returns the events named `id`.
    std::vector<Event> awaitAnswers (const char* id)
    {
        EXPECT_TRUE (pumpMessagesUntil ([] { return SablewickEditor::backgroundAnswersInFlight() == 0; }));
        return named (id);
    }

    void finishDialog (const juce::Array<juce::File>& chosen)
    {
        ASSERT_TRUE (pendingDialog != nullptr);
        auto done = std::move (pendingDialog);
        pendingDialog = nullptr;
        done (chosen);
    }
};

struct DecodedAnswer
{
    int channels = 0;
    juce::int64 frames = 0;
    double rate = 0.0;
    bool floatingPoint = false;
    unsigned bits = 0;
};

inline DecodedAnswer readAnswerWav (const juce::String& base64)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (decodeBase64Strict (base64, bytes));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    if (reader == nullptr)
        return {};
    return { (int) reader->numChannels, reader->lengthInSamples, reader->sampleRate, reader->usesFloatingPointData,
             reader->bitsPerSample };
}
} // namespace tamberlo::test
