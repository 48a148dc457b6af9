/*
 * Drives the plugin editor with the JSON records its web page would send and checks the resulting
 * events, processor state, files and dialogs. The Bridge fixture passes a record straight to the
 * editor's handler; quick commands act or answer before the call returns, while stretching, sample
 * reading and API calls run in the background and answer once the test pumps messages. Such
 * answers may arrive in a different order from the requests, so tests match them by id. The count
 * of answers in flight is shared by all editors, which is why the fixture drains it before the
 * next test begins.
 */
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "bridge/ServiceJobs.h"
#include "bridge/WavBridgeCodec.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sys/stat.h>

using namespace tamberlo;
using namespace tamberlo::test;

namespace
{
juce::var parse (const char* json) { return juce::JSON::parse (juce::String (json)); }

// Encodes the UTF-8 bytes without the terminating null, so the decoded data has exactly the length
// of the text.
juce::String base64Of (const juce::String& text)
{
    return juce::Base64::toBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/// An editor whose events are recorded and whose desktop is fake: dialogs wait for the test,
/// the browser and clipboard are recorded, and the home, Desktop, Music and temporary folders
/// lie in a folder of the test's own.
struct Bridge
{
    // One call of the editor's emit hook: the event name and the record that would have gone to
    // the page.
    struct Event
    {
        juce::String id;
        juce::var record;
    };

    TempFolder root;
    // Declared before the editor, which is built on a reference to it. Members are destroyed in
    // reverse order, so the processor outlives the editor.
    std::unique_ptr<SablewickProcessor> processor;
    std::unique_ptr<SablewickEditor> editor;
    std::vector<Event> events;
    std::vector<SablewickEditor::DesktopServices::Dialog> dialogs;
    // Holds the callback of the latest dialog only; a second dialog opened before finishDialog
    // replaces it.
    SablewickEditor::DesktopServices::DialogDone pendingDialog;
    std::vector<juce::String> opened;
    juce::String clipboard = "on the clipboard";

    // The wrapper type matters to the session offer: a standalone program answers its first
    // "ready" differently from a plugin.
    explicit Bridge (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3)
        : processor (makeProcessor (48000.0, 512, wrapper))
    {
        openEditor();
    }

    // The editor goes first because its hooks capture this fixture. The pump then lets the shared
    // counter fall to zero; otherwise a later test that expects zero could see jobs left over from
    // this one.
    ~Bridge()
    {
        editor.reset();
        pumpMessagesUntil ([] { return SablewickEditor::backgroundAnswersInFlight() == 0; });
    }

    // Can be called again after the processor has been replaced, as the session test does. The
    // hooks are set once the constructor has returned, so events emitted during construction would
    // not be recorded.
    void openEditor()
    {
        editor = std::make_unique<SablewickEditor> (*processor);
        // Captures the fixture by address, so a Bridge must stay where it is while its editor
        // lives.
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
        // Passing true keeps the query parameters in the recorded address.
        desktop.openInBrowser = [this] (const juce::URL& url) { opened.push_back (url.toString (true)); };
        desktop.clipboardText = [this] { return clipboard; };
        // No Downloads folder is made here. A test that wants files written there creates
        // "home/Downloads" itself, and without it the editor falls back to a save dialog.
        desktop.home = folder ("home");
        desktop.desktop = folder ("home/Desktop");
        desktop.music = folder ("home/Music");
        desktop.temp = folder ("tmp");
    }

    // Creates missing parents as well, so "big/one/two" works in one call. Calling it again for an
    // existing folder does no harm.
    juce::File folder (const char* path) const
    {
        auto f = root.folder.getChildFile (path);
        f.createDirectory();
        return f;
    }

    // Runs the handler on the calling thread, so whatever it does synchronously is visible as soon
    // as send returns.
    void send (const juce::var& record) { editor->handleFromPage (record); }
    void send (const char* json) { send (parse (json)); }

    /// Sends a record built from JSON with extra fields set in code (large or binary values).
    void send (const char* json, std::initializer_list<std::pair<const char*, juce::var>> fields)
    {
        // The JSON must be an object, since getDynamicObject gives null for anything else. A field
        // that the JSON already has is overwritten, which the stretch test uses for "ratio".
        auto record = parse (json);
        for (const auto& [name, value] : fields)
            record.getDynamicObject()->setProperty (name, value);
        send (record);
    }

    // Returns copies in order of arrival, so the result stays valid after `events` is cleared or
    // grows.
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
        // The count covers background jobs of all kinds, so this waits for more than the events
        // named `id`. The result also holds events of that name that came earlier.
        EXPECT_TRUE (pumpMessagesUntil ([] { return SablewickEditor::backgroundAnswersInFlight() == 0; }));
        return named (id);
    }

    // Plays the user closing the dialog; an empty array means cancel. It returns void because
    // ASSERT_TRUE can only be used in a function that does.
    void finishDialog (const juce::Array<juce::File>& chosen)
    {
        ASSERT_TRUE (pendingDialog != nullptr);
        // The callback is moved out and the slot cleared before the call. If the callback opens
        // another dialog, clearing afterwards would throw away the new one's callback.
        auto done = std::move (pendingDialog);
        pendingDialog = nullptr;
        done (chosen);
    }
};

// The format facts of an answered WAV. The zero defaults are what a test sees when the bytes can't
// be read, so its comparisons fail instead of crashing.
struct DecodedAnswer
{
    int channels = 0;
    juce::int64 frames = 0;
    double rate = 0.0;
    bool floatingPoint = false;
    unsigned bits = 0;
};

DecodedAnswer readAnswerWav (const juce::String& base64)
{
    juce::MemoryBlock bytes;
    // Strict decoding makes a stray character in an answer fail the test here, before the WAV is
    // looked at.
    EXPECT_TRUE (decodeBase64Strict (base64, bytes));
    juce::WavAudioFormat wav;
    // The stream refers to `bytes` without copying them, so `bytes` has to outlive the reader; the
    // order of declaration sees to that. The final true makes JUCE delete the stream when no
    // reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    if (reader == nullptr)
        return {};
    return { (int) reader->numChannels, reader->lengthInSamples, reader->sampleRate, reader->usesFloatingPointData,
             reader->bitsPerSample };
}
} // namespace

//==============================================================================
TEST (BridgeDispatch, UnknownMissingOrMiscasedTypesDoNothing)
{
    Bridge bridge;
    // Playback is started first so that a record wrongly taken for "previewStop" would show as
    // mainPlaying falling to 0.
    bridge.processor->previewPlay (1.0);
    // Covers wrong case, an unknown name, a missing "type", a "type" that is a number or an array,
    // and records that aren't objects. All must be ignored without an event.
    for (const auto* json : { R"({"type": "previewstop"})", R"({"type": "PreviewStop"})", R"({"type": "nope"})",
                              R"({"kind": "previewStop"})", R"({"type": 7})", R"([1, 2])", R"("previewStop")",
                              R"({"type": ["previewStop"]})", "null" })
        bridge.send (json);
    EXPECT_TRUE (bridge.events.empty());
    EXPECT_EQ (bridge.processor->mainPlaying.load(), 1);

    // A key press record gets no answer here and leaves playback running.
    bridge.send (R"({"type": "hostKey", "vk": 13, "up": false})");
    EXPECT_TRUE (bridge.events.empty());
    EXPECT_EQ (bridge.processor->mainPlaying.load(), 1);
}

TEST (BridgeDispatch, AuditionKitAndCaptureCommandsReachTheProcessor)
{
    Bridge bridge;
    auto& p = *bridge.processor;

    // A missing offset and a negative one both start at 0, while 1.5 is taken as given.
    bridge.send (R"({"type": "previewPlay"})");
    EXPECT_EQ (p.mainPlaying.load(), 1);
    EXPECT_EQ (p.mainPosSec.load(), 0.0);
    bridge.send (R"({"type": "previewPlay", "offsetSec": -3})");
    EXPECT_EQ (p.mainPosSec.load(), 0.0);
    bridge.send (R"({"type": "previewPlay", "offsetSec": 1.5})");
    EXPECT_EQ (p.mainPosSec.load(), 1.5);
    bridge.send (R"({"type": "previewArm", "offsetSec": -3})");
    EXPECT_EQ (p.armed.load(), 1);
    EXPECT_EQ (p.armFromSec.load(), 0.0) << "a negative arm position starts the loop at 0";
    // One stop ends playback and also clears the pending arm.
    bridge.send (R"({"type": "previewStop"})");
    EXPECT_EQ (p.mainPlaying.load(), 0);
    EXPECT_EQ (p.armed.load(), 0);

    // A missing flag does not mean the same everywhere: without "on", previewDuck turns ducking
    // off, but kitMidi further down turns kit MIDI on.
    bridge.send (R"({"type": "previewDuck", "on": true})");
    EXPECT_TRUE (p.duckInput.load());
    bridge.send (R"({"type": "previewDuck"})");
    EXPECT_FALSE (p.duckInput.load());
    // The gain is capped at 4, so 10 becomes 4. A missing gain means unity, not silence.
    bridge.send (R"({"type": "previewGain", "gain": 10})");
    EXPECT_EQ (p.targetGain.load(), 4.0f);
    bridge.send (R"({"type": "previewGain"})");
    EXPECT_EQ (p.targetGain.load(), 1.0f);

    bridge.send (R"({"type": "kitMidi", "on": false, "velCurve": 10})");
    EXPECT_FALSE (p.getKit().kitMidiOn.load());
    bridge.send (R"({"type": "kitMidi"})");
    EXPECT_TRUE (p.getKit().kitMidiOn.load());

    // The WAV goes in through the extra field because it is built in code. Note 36 becomes loaded,
    // then the undecodable data for note 38 leaves that note empty.
    bridge.send (R"({"type": "kitSample", "note": 36, "group": 1})",
                 { { "base64", frameworkWav (1, 100, 48000.0, 16, 0.5f) } });
    EXPECT_TRUE (p.getKit().kitLoaded[36].load());
    bridge.send (R"({"type": "kitSample", "note": 38, "base64": "not a wav"})");
    EXPECT_FALSE (p.getKit().kitLoaded[38].load());
    // Clearing unloads the sample set above, which the check on note 36 confirms.
    bridge.send (R"({"type": "kitClear"})");
    EXPECT_FALSE (p.getKit().kitLoaded[36].load());

    bridge.send (R"({"type": "startCapture"})");
    EXPECT_TRUE (p.getCapture().isCapturing());
    bridge.send (R"({"type": "stopCapture"})");
    EXPECT_FALSE (p.getCapture().isCapturing());
    // None of the commands in this test sends anything back to the page.
    EXPECT_TRUE (bridge.events.empty());
}

TEST (BridgeDispatch, PreviewBuffersPlayOnlyWhenTheyDecode)
{
    Bridge bridge;
    auto& p = *bridge.processor;
    // The data does not decode to a playable buffer. Play is still requested, so the silence below
    // shows that nothing was loaded, not that nothing was started.
    bridge.send (R"({"type": "previewBuffer", "base64": "UklGRg==", "loopEndSec": 1})");
    bridge.send (R"({"type": "previewPlay"})");
    EXPECT_EQ (runBlock (p, 512).getMagnitude (0, 512), 0.0f) << "nothing loaded";

    // No second previewPlay is sent: the one above is still in force, and the new buffer is heard
    // in the very next block. The threshold of 0.2 lies well below the clip's level of 0.5.
    bridge.send (R"({"type": "previewBuffer", "loopEndSec": 0.5})",
                 { { "base64", frameworkWav (2, 48000, 48000.0, 24, 0.5f) } });
    EXPECT_GT (runBlock (p, 512).getMagnitude (0, 512), 0.2f);

    // Stops the main preview so that the checks that follow concern the one-shot player alone.
    p.previewStop();
    // A negative start is raised to 0, as for the main preview.
    bridge.send (R"({"type": "previewShot", "fromSec": -1})",
                 { { "base64", frameworkWav (1, 4800, 48000.0, 16, 0.25f) } });
    EXPECT_EQ (p.shotPlaying.load(), 1);
    EXPECT_EQ (p.shotPosSec.load(), 0.0);
    p.previewStop();
    // A number in place of the base64 text starts no shot.
    bridge.send (R"({"type": "previewShot", "base64": 12})");
    EXPECT_EQ (p.shotPlaying.load(), 0);
}

//==============================================================================
TEST (BridgeDispatch, ReadyPushesStateThenOffersTheSession)
{
    // One saved session, with the "restore" flag expected on each successive "ready" sent to the
    // same editor.
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        const char* uiState;
        bool demo;
        int wavBytes;
        std::vector<bool> restoreOnEachReady;
    };
    const auto vst3 = juce::AudioProcessor::wrapperType_VST3;
    const auto standalone = juce::AudioProcessor::wrapperType_Standalone;
    // A plugin offers the session when the UI state is not empty and there is either a demo or
    // stored audio. Row 2 has neither demo nor bytes, so there is no offer; row 4 has both but an
    // empty state, so again none. The standalone program holds back on the first "ready" and
    // offers on the second, which is a page reload.
    const Case cases[] = {
        { vst3, R"({"a":1})", true, 0, { true, true } },        { vst3, R"({"a":1})", false, 0, { false, false } },
        { vst3, R"({"a":1})", false, 10, { true, true } },      { vst3, "", true, 10, { false, false } },
        { standalone, R"({"a":1})", true, 0, { false, true } },
    };
    for (const auto& c : cases)
    {
        auto processor = makeProcessor (48000.0, 512, c.wrapper);
        processor->setUiState (c.uiState);
        // Only the number of bytes matters here; the audio is a block of zeros.
        processor->setSourceAudio ("Loop A", 96.0, c.demo, juce::MemoryBlock ((size_t) c.wavBytes, true));
        Bridge bridge;
        // The editor refers to the processor it was built on, so it has to be closed before that
        // processor is replaced and reopened on the new one.
        bridge.editor.reset();
        bridge.processor = std::move (processor);
        bridge.openEditor();

        for (const bool expected : c.restoreOnEachReady)
        {
            bridge.events.clear();
            bridge.send (R"({"type": "ready"})");
            ASSERT_EQ (bridge.events.size(), 2u) << "a plugin takes its MIDI from the host's blocks: no device list";
            // The order is part of the contract: the page receives the state before the offer to
            // restore.
            EXPECT_EQ (bridge.events[0].id, "zkFromNative");
            EXPECT_EQ (bridge.events[0].record["version"].toString(), "0.1.61");
            EXPECT_EQ (bridge.events[1].id, "zkRestore");
            const auto& restore = bridge.events[1].record;
            EXPECT_EQ ((bool) restore["restore"], expected)
                << c.uiState << " demo " << c.demo << " bytes " << c.wavBytes;
            // Without an offer the record carries no uiState at all, not an empty one.
            EXPECT_EQ (restore.hasProperty ("uiState"), expected);
            if (expected)
            {
                EXPECT_EQ (restore["uiState"].toString(), c.uiState);
                EXPECT_EQ (restore["name"].toString(), "Loop A");
                EXPECT_EQ ((double) restore["bpm"], 96.0);
                EXPECT_EQ ((bool) restore["demo"], c.demo);
            }
        }
    }
}

TEST (BridgeDispatch, AReloadOffersWhatThePageStoredSince)
{
    Bridge bridge;
    bridge.send (R"({"type": "ready"})");
    // A new processor has nothing stored, so the first "ready" makes no offer.
    EXPECT_FALSE ((bool) bridge.named ("zkRestore").back().record["restore"]);

    bridge.send (R"({"type": "uiState", "json": "{\"page\":2}"})");
    // A demo is stored by name and tempo, without audio. The offer below therefore rests on the
    // demo flag, and srcWav stays empty.
    bridge.send (R"({"type": "sourceAudio", "demo": true, "name": "Starter 3", "bpm": 90})");
    bridge.send (R"({"type": "ready"})");
    const auto offer = bridge.named ("zkRestore").back().record;
    EXPECT_TRUE ((bool) offer["restore"]);
    EXPECT_EQ (offer["uiState"].toString(), "{\"page\":2}");
    EXPECT_EQ (offer["name"].toString(), "Starter 3");
    EXPECT_TRUE (bridge.processor->savedSession().srcWav.isEmpty());
}

TEST (BridgeDispatch, SourceUploadsKeepOnlyTheOpenUploadsChunks)
{
    Bridge bridge;
    // Fetches the session anew on each call, so every check sees the state after the latest
    // message.
    const auto stored = [&] { return bridge.processor->savedSession(); };

    // A chunk and an end without a begin are dropped, even though their ids match each other.
    bridge.send (R"({"type": "sourceAudioChunk", "id": "A"})", { { "data", base64Of ("early") } });
    bridge.send (R"({"type": "sourceAudioEnd", "id": "A"})");
    EXPECT_TRUE (stored().srcWav.isEmpty()) << "nothing open";

    // While A is open, the chunk and the end for B are ignored. A's chunks "one-" and "two" are
    // joined in order of arrival and stored as "one-two" only at A's own end. Each chunk is
    // complete base64 by itself, so chunks have to be decoded one at a time and not joined as text
    // first.
    bridge.send (R"({"type": "sourceAudioBegin", "id": "A", "name": "take.wav", "bpm": 120})");
    bridge.send (R"({"type": "sourceAudioChunk", "id": "A"})", { { "data", base64Of ("one-") } });
    bridge.send (R"({"type": "sourceAudioChunk", "id": "B"})", { { "data", base64Of ("other") } });
    bridge.send (R"({"type": "sourceAudioChunk", "id": "A"})", { { "data", base64Of ("two") } });
    bridge.send (R"({"type": "sourceAudioEnd", "id": "B"})");
    EXPECT_TRUE (stored().srcWav.isEmpty()) << "an end for another id leaves the upload open";
    bridge.send (R"({"type": "sourceAudioEnd", "id": "A"})");
    EXPECT_EQ (stored().srcWav.toString(), "one-two");
    EXPECT_EQ (stored().srcName, "take.wav");
    EXPECT_EQ (stored().srcBpm, 120.0);
    EXPECT_FALSE (stored().srcDemo);

    // The end closed upload A, so its id opens nothing any more and the stored audio is unchanged.
    bridge.send (R"({"type": "sourceAudioChunk", "id": "A"})", { { "data", base64Of ("late") } });
    bridge.send (R"({"type": "sourceAudioEnd", "id": "A"})");
    EXPECT_EQ (stored().srcWav.toString(), "one-two") << "closed after its end";

    // A new begin drops an unfinished upload; invalid base64 keeps what decoded before the fault.
    bridge.send (R"({"type": "sourceAudioBegin", "id": "C"})");
    bridge.send (R"({"type": "sourceAudioChunk", "id": "C"})", { { "data", base64Of ("lost") } });
    // D begins while C is still open, so C's "lost" must not turn up in the stored audio.
    bridge.send (R"({"type": "sourceAudioBegin", "id": "D"})");
    bridge.send (R"({"type": "sourceAudioChunk", "id": "D"})", { { "data", base64Of ("kept") + "!!!!" } });
    bridge.send (R"({"type": "sourceAudioEnd", "id": "D"})");
    EXPECT_EQ (stored().srcWav.toString(), "kept");

    // The one-message form replaces the stored audio at once, with no begin or end.
    bridge.send (R"({"type": "sourceAudio", "name": "x.wav", "bpm": 100})", { { "wavBase64", base64Of ("RIFF") } });
    EXPECT_EQ (stored().srcWav.toString(), "RIFF");
    EXPECT_TRUE (bridge.events.empty());
}

//==============================================================================
TEST (BridgeDispatch, BadStretchRequestsAreAnsweredAtOnce)
{
    Bridge bridge;
    const auto wav = frameworkWav (1, 480, 48000.0, 16, 0.5f);
    // The ratio divides the length, so small ratios give long results. For r8, 480 / 0.0624 is
    // about 7692 frames, just over the 16-fold limit of 7680. For r9, 48000 frames at 1000 Hz last
    // 48 s, and 48 / 0.07 is about 686 s: over 10 minutes although only some 14 times longer. For
    // r11 the division overflows to infinity, so the limit has to be checked before converting to
    // an integer.
    const struct
    {
        const char* json;
        juce::String base64;
        const char* reqId;
    } cases[] = {
        { R"({"type": "stretchAudio", "reqId": "r1", "ratio": 0})", wav, "r1" },
        { R"({"type": "stretchAudio", "reqId": "r2", "ratio": -1})", wav, "r2" },
        { R"({"type": "stretchAudio", "reqId": "r3"})", wav, "r3" },
        { R"({"type": "stretchAudio", "reqId": "r4", "ratio": "fast"})", wav, "r4" },
        { R"({"type": "stretchAudio", "reqId": "", "ratio": 2})", wav, "" },
        { R"({"type": "stretchAudio", "ratio": 2})", wav, "" },
        { R"({"type": "stretchAudio", "reqId": "r5", "ratio": 2})", "not a wav", "r5" },
        { R"({"type": "stretchAudio", "reqId": "r6", "ratio": 2})", base64Of ("RIFF....WAVEfmt "), "r6" },
        { R"({"type": "stretchAudio", "reqId": "r7", "ratio": 2})", juce::String::repeatedString ("!", 10'000'000),
          "r7" },
        // Results beyond 16 times the clip or 10 minutes of audio; 1e-9 once asked for 8.6 GB.
        { R"({"type": "stretchAudio", "reqId": "r8", "ratio": 0.0624})", wav, "r8" },
        { R"({"type": "stretchAudio", "reqId": "r9", "ratio": 0.07})", frameworkWav (1, 48000, 1000.0, 16, 0.5f),
          "r9" },
        { R"({"type": "stretchAudio", "reqId": "r10", "ratio": 1e-9})", wav, "r10" },
        { R"({"type": "stretchAudio", "reqId": "r11", "ratio": 1e-320})", wav, "r11" },
    };
    for (const auto& c : cases)
    {
        bridge.events.clear();
        bridge.send (c.json, { { "base64", c.base64 } });
        // The answer is there as soon as send returns, without pumping messages. A missing or
        // empty reqId is answered too, with an empty string.
        ASSERT_EQ (bridge.events.size(), 1u) << c.json;
        EXPECT_EQ (bridge.events[0].id, "zkStretchResult");
        EXPECT_EQ (bridge.events[0].record["reqId"].toString(), c.reqId);
        EXPECT_EQ (bridge.events[0].record["error"].toString(), "bad request");
        EXPECT_FALSE (bridge.events[0].record.hasProperty ("base64"));
    }
    // The requests were refused before any job was started.
    EXPECT_EQ (SablewickEditor::backgroundAnswersInFlight(), 0);
}

TEST (BridgeDispatch, StretchAnswersAFloatWavOfTheExactLength)
{
    // The expected length is frames divided by ratio, rounded, and at least one frame: 4800 / 0.9
    // = 5333.3 gives 5333, and 1 / 4 gives 1 instead of 0. Three channels come back as two.
    const struct
    {
        int channels, frames;
        double ratio;
        int expectedChannels;
        juce::int64 expectedFrames;
    } cases[] = {
        { 2, 48000, 2.0, 2, 24000 }, { 2, 48000, 0.5, 2, 96000 }, { 1, 1, 4.0, 1, 1 },
        { 3, 4800, 1.25, 2, 3840 },  { 1, 4800, 0.9, 1, 5333 },   { 1, 480, 0.0625, 1, 7680 }, // 16 times: the longest
    };
    Bridge bridge;
    int n = 0;
    // The ratio of 1 in the JSON is only a placeholder; the field of the same name replaces it.
    for (const auto& c : cases)
        bridge.send (R"({"type": "stretchAudio", "ratio": 1})",
                     { { "reqId", "job" + juce::String (n++) },
                       { "ratio", c.ratio },
                       { "base64", frameworkWav (c.channels, c.frames, 44100.0, 24, 0.5f) } });

    const auto answers = bridge.awaitAnswers ("zkStretchResult");
    ASSERT_EQ (answers.size(), std::size (cases));
    for (const auto& answer : answers) // in completion order
    {
        // The row number travels in the id: "job3" yields 3. The position of an answer says
        // nothing about which request it belongs to.
        const int index = answer.record["reqId"].toString().getTrailingIntValue();
        const auto& c = cases[index];
        ASSERT_FALSE (answer.record.hasProperty ("error"));
        const auto wav = readAnswerWav (answer.record["base64"].toString());
        EXPECT_EQ (wav.channels, c.expectedChannels) << index;
        EXPECT_EQ (wav.frames, c.expectedFrames) << index;
        // The sample rate is that of the input, while the 24-bit input comes back as 32-bit float.
        EXPECT_EQ (wav.rate, 44100.0);
        EXPECT_TRUE (wav.floatingPoint);
        EXPECT_EQ (wav.bits, 32u);
    }
}

TEST (BridgeDispatch, AnswersOfAClosedEditorAreDropped)
{
    Bridge bridge;
    bridge.send (R"({"type": "stretchAudio", "reqId": "late", "ratio": 0.5})",
                 { { "base64", frameworkWav (2, 96000, 48000.0, 16, 0.5f) } });
    bridge.send (R"({"type": "readSample", "id": "late", "path": "/nowhere.wav"})");
    // Confirms that work was under way; without it, the empty event list at the end would prove
    // nothing.
    EXPECT_GT (SablewickEditor::backgroundAnswersInFlight(), 0);
    bridge.editor.reset();
    // The count must reach zero even with the editor gone, so a finished job is counted off
    // whether or not its answer can be delivered.
    EXPECT_TRUE (pumpMessagesUntil ([] { return SablewickEditor::backgroundAnswersInFlight() == 0; }));
    EXPECT_TRUE (bridge.events.empty());
}

//==============================================================================
TEST (BridgeDispatch, ReadSampleAnswersTheBytesOrWhyNot)
{
    Bridge bridge;
    const auto dir = bridge.folder ("samples");
    // The extensions are in upper and mixed case on purpose: both files must be read.
    dir.getChildFile ("KICK.WAV").replaceWithText ("kick bytes");
    dir.getChildFile ("snare.Flac").replaceWithText ("snare");
    dir.getChildFile ("notes.txt").replaceWithText ("text");
    // A folder with a sample file's name, to show that the extension alone is not enough.
    bridge.folder ("samples/folder.wav");
    const auto huge = dir.getChildFile ("huge.wav");
    huge.create();
    // Sets the size without writing any data, so a file one byte over the limit is quick to make.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) SampleReadJob::maxBytes + 1);
    const auto limit = dir.getChildFile ("limit.wav");
    limit.create();
    std::filesystem::resize_file (limit.getFullPathName().toStdString(), (std::uintmax_t) SampleReadJob::maxBytes);

    // `field` is the property expected in the answer and `value` its content. A wrong extension, a
    // folder, a missing file, an empty path and a relative path all give the same "not found";
    // only the size limit has an error of its own.
    const struct
    {
        juce::String path;
        const char* field;
        juce::String value;
    } cases[] = {
        { dir.getChildFile ("KICK.WAV").getFullPathName(), "base64", base64Of ("kick bytes") },
        { dir.getChildFile ("snare.Flac").getFullPathName(), "base64", base64Of ("snare") },
        { dir.getChildFile ("notes.txt").getFullPathName(), "error", "not found" },
        { dir.getChildFile ("folder.wav").getFullPathName(), "error", "not found" },
        { dir.getChildFile ("missing.wav").getFullPathName(), "error", "not found" },
        { "", "error", "not found" },
        { "samples/KICK.WAV", "error", "not found" },
        { huge.getFullPathName(), "error", "too large" },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
        bridge.send (R"({"type": "readSample"})", { { "id", (int) i }, { "path", cases[i].path } });

    const auto answers = bridge.awaitAnswers ("zkSampleData");
    ASSERT_EQ (answers.size(), std::size (cases));
    for (const auto& answer : answers)
    {
        // The id was sent as a number equal to the row. Reading it through text works whether it
        // comes back as a number or a string.
        const auto& c = cases[(size_t) answer.record["id"].toString().getIntValue()];
        EXPECT_EQ (answer.record[c.field].toString(), c.value) << c.path;
        // Two properties in total, the id and one of "base64" or "error", so an answer can't carry
        // both data and an error.
        EXPECT_EQ (answer.record.getDynamicObject()->getProperties().size(), 2) << c.path;
    }

    // Exactly 250 MiB is still read.
    const auto exact = SampleReadJob{ "x", limit.getFullPathName() }.run();
    EXPECT_TRUE (exact.hasProperty ("base64"));
}

TEST (BridgeDispatch, ReadSampleOpensOnlyRegularFiles)
{
    Bridge bridge;
    const auto dir = bridge.folder ("special");
    const auto fifo = dir.getChildFile ("pipe.wav").getFullPathName();
    ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0600), 0);
    // Makes a symbolic link in the test folder and returns its path, so the table below can create
    // its links inline.
    const auto link = [&] (const char* name, const juce::String& target)
    {
        const auto path = dir.getChildFile (name).getFullPathName();
        std::filesystem::create_symlink (target.toStdString(), path.toStdString());
        return path;
    };
    dir.getChildFile ("real.wav").replaceWithText ("RIFF");

    // Each of these once blocked its job for ever (a FIFO without a writer) or read without end.
    const struct
    {
        // The kind of file is judged at the end of a link: the link to a regular file is read,
        // while links to a FIFO, a device or nothing are refused. The links to the devices have
        // sample extensions, so a check of the name alone would let them through.
        juce::String path;
        const char* field;
        juce::String value;
    } cases[] = {
        { fifo, "error", "not found" },
        { link ("pipe-link.wav", fifo), "error", "not found" },
        { link ("zero.wav", "/dev/zero"), "error", "not found" },
        { link ("null.flac", "/dev/null"), "error", "not found" },
        { "/dev/zero", "error", "not found" },
        { link ("dangling.wav", dir.getChildFile ("gone.wav").getFullPathName()), "error", "not found" },
        { link ("real-link.wav", dir.getChildFile ("real.wav").getFullPathName()), "base64", base64Of ("RIFF") },
    };
    // The time limit at the end covers all the reads together. A job that waited on the pipe or
    // read the endless device would exceed it or leave its answer missing.
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < std::size (cases); ++i)
        bridge.send (R"({"type": "readSample"})", { { "id", (int) i }, { "path", cases[i].path } });
    const auto answers = bridge.awaitAnswers ("zkSampleData");
    ASSERT_EQ (answers.size(), std::size (cases));
    for (const auto& answer : answers)
    {
        const auto& c = cases[(size_t) answer.record["id"].toString().getIntValue()];
        EXPECT_EQ (answer.record[c.field].toString(), c.value) << c.path;
    }
    EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 5.0);
}

namespace
{
// Linux lists one entry per thread in this folder. If it can't be opened, the error overload gives
// an end iterator and the count is 0 instead of an exception.
int threadsOfThisProcess()
{
    std::error_code error;
    const std::filesystem::directory_iterator tasks ("/proc/self/task", error);
    return (int) std::distance (tasks, std::filesystem::directory_iterator());
}
} // namespace

TEST (BridgeDispatch, ABurstOfJobsRunsOnTheBoundedPoolAndTheRestAreAnsweredBusyAtOnce)
{
    Bridge bridge;
    // Large enough that a read takes a few milliseconds: the burst outruns the two workers.
    juce::MemoryBlock bytes (8 * 1024 * 1024, true);
    const auto file = bridge.folder ("burst").getChildFile ("loop.wav");
    file.replaceWithData (bytes.getData(), bytes.getSize());

    constexpr int requests = 100;
    // Taken after the editor has opened, so threads that came with it are already counted and the
    // burst itself may add none.
    const int threadsBefore = threadsOfThisProcess();
    for (int i = 0; i < requests; ++i)
        bridge.send (R"({"type": "readSample"})", { { "id", i }, { "path", file.getFullPathName() } });
    const int threadsDuring = threadsOfThisProcess();
    // Counted before any messages are pumped, so these are the answers that were sent from within
    // send itself.
    const auto busyAtOnce = bridge.named ("zkSampleData").size();

    const auto answers = bridge.awaitAnswers ("zkSampleData");
    ASSERT_EQ (answers.size(), (size_t) requests) << "every request is answered";
    int read = 0, busy = 0;
    // With 100 answers and 100 distinct ids, no request was answered twice or skipped.
    std::set<int> ids;
    for (const auto& answer : answers)
    {
        ids.insert (answer.record["id"].toString().getIntValue());
        if (answer.record.hasProperty ("base64"))
            ++read;
        else if (answer.record["error"].toString() == "busy")
            ++busy;
    }
    EXPECT_EQ (ids.size(), (size_t) requests);
    EXPECT_EQ (read + busy, requests);
    EXPECT_GE (read, 1);
    // The pool takes as many jobs as it has workers and queue places. The extra 4 allow for reads
    // that finish while the burst is still being sent and so make room for more.
    EXPECT_LE (read, (int) (SablewickEditor::jobWorkers + SablewickEditor::jobQueueLimit) + 4);
    // Equal counts mean that no request was accepted first and turned away later.
    EXPECT_EQ ((size_t) busy, busyAtOnce) << "a refused request is answered before the next is handled";
    EXPECT_LE (threadsDuring, threadsBefore) << "no thread per request";
    std::printf ("[ figures ] %d requests at once: %d read, %d answered busy at once\n", requests, read, busy);
}

TEST (BridgeDispatch, PickSamplesOpensTheDialogForTheMode)
{
    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    // The last row checks that "Folder" is not taken for "folder": it gets the title, patterns and
    // flags of "files". Choosing several files at once is allowed there but not for "audio".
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
        Bridge bridge;
        // The mode is pasted into the JSON text unescaped, so a new row must not contain quotes or
        // backslashes.
        bridge.send (juce::JSON::parse (juce::String (R"({"type": "pickSamples", "mode": ")") + c.mode + "\"}"));
        ASSERT_EQ (bridge.dialogs.size(), 1u);
        EXPECT_EQ (bridge.dialogs[0].title, c.title);
        EXPECT_EQ (bridge.dialogs[0].patterns, c.patterns);
        EXPECT_EQ (bridge.dialogs[0].flags, c.flags);
        // The dialog starts in the fixture's Music folder, not in that of the person running the
        // tests.
        EXPECT_EQ (bridge.dialogs[0].initialFile, bridge.editor->desktop.music);

        // Cancelling is answered as well, with no folders.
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
    for (const auto* name : { "snare.wav", "kick.aif" })
        b.getChildFile (name).replaceWithText ("x");
    a.getChildFile ("hat.ogg").replaceWithText ("x");

    bridge.send (R"({"type": "pickSamples"})");
    // Of the six entries three are real files. The missing file, the folder `a` and the empty
    // juce::File have to be skipped without spoiling the rest.
    bridge.finishDialog ({ b.getChildFile ("snare.wav"), a.getChildFile ("hat.ogg"), b.getChildFile ("kick.aif"),
                           b.getChildFile ("gone.wav"), a, juce::File() });
    ASSERT_EQ (bridge.events.size(), 1u);
    const auto folders = bridge.events[0].record["folders"];
    ASSERT_EQ (folders.size(), 2);
    // Sorting puts a-folder ahead of b-folder, against the order of picking. Within b-folder the
    // picked order holds, or kick.aif would come before snare.wav.
    EXPECT_EQ (folders[0]["path"].toString(), a.getFullPathName());
    EXPECT_EQ (folders[0]["name"].toString(), "a-folder");
    EXPECT_EQ (folders[1]["path"].toString(), b.getFullPathName());
    ASSERT_EQ (folders[1]["files"].size(), 2);
    const auto snare = folders[1]["files"][0];
    EXPECT_EQ (snare["path"].toString(), b.getChildFile ("snare.wav").getFullPathName());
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
    // loop.m4a is accepted by the "audio" dialog but is not a sample file for a folder scan.
    ASSERT_EQ (folder["files"].size(), 1) << "only sample files: no .m4a, no text";
    EXPECT_EQ (folder["files"][0]["rel"].toString(), "one/two/deep.wav");

    // Exceeds the limit by a wide margin: 5000 files here and one below them, of which 4000 are
    // listed.
    for (int i = 0; i < 5000; ++i)
        top.getChildFile ("s" + juce::String (i) + ".wav").create();
    bridge.send (R"({"type": "pickSamples", "mode": "folder"})");
    bridge.finishDialog ({ top });
    EXPECT_EQ (bridge.events.back().record["folders"][0]["files"].size(), 4000);

    bridge.send (R"({"type": "pickSamples", "mode": "folder"})");
    // Choosing a file in folder mode gives an answer without folders, not a scan of the file's
    // parent.
    bridge.finishDialog ({ top.getChildFile ("readme.txt") });
    EXPECT_EQ (bridge.events.back().record["folders"].size(), 0) << "a file is not a folder";
}

TEST (BridgeDispatch, ADialogClosingAfterTheEditorAnswersNothing)
{
    Bridge bridge;
    bridge.send (R"({"type": "pickSamples"})");
    // The test keeps the callback alive beyond the editor, as a dialog still on screen would. The
    // callback has to notice that its editor is gone.
    auto done = std::move (bridge.pendingDialog);
    bridge.editor.reset();
    done ({});
    EXPECT_TRUE (bridge.events.empty());
}

//==============================================================================
TEST (BridgeDispatch, ClipboardBrowserAndDragPaths)
{
    Bridge bridge;
    bridge.send (R"({"type": "readClipboard", "reqId": 7})");
    bridge.send (R"({"type": "readClipboard"})");
    ASSERT_EQ (bridge.events.size(), 2u);
    // JSON has one kind of number, so either numeric type will do, but the id must not turn into a
    // string.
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

    bridge.events.clear();
    bridge.send (R"({"type": "dragPaths", "id": "d1"})");
    ASSERT_EQ (bridge.events.size(), 1u);
    // The drag request is answered with its id and an empty list of paths.
    EXPECT_EQ (juce::JSON::toString (bridge.events[0].record, true), R"({"id": "d1", "paths": []})");
}

TEST (BridgeDispatch, ApiPathsThatCouldLeaveThePluginFolderAreRefused)
{
    const juce::String base ("https://api.example.com");
    // A path must begin with "/plugin/", slash and case included. Parent steps are refused both as
    // ".." and percent-encoded in either case. Backslashes, spaces and line breaks are refused
    // too; a line break could add a header line to the request.
    for (const auto* path :
         { "/plugin", "/Plugin/x", "plugin/x", "/plugin/../admin", "/plugin/a/../../x", "/plugin/%2e%2e/admin",
           "/plugin/%2E%2e/x", "/plugin/a\\b", "/plugin/a b", "/plugin/a\r\nX-Evil: 1", "" })
        EXPECT_FALSE (ApiPostJob::urlFor (base, path).has_value()) << path;
    // A query is allowed, and so is a single dot inside a name, as in "v1.2". The domain check
    // confirms that the path does not change the host.
    for (const auto* path : { "/plugin/", "/plugin/describe", "/plugin/a/b?x=1", "/plugin/v1.2/x" })
    {
        const auto url = ApiPostJob::urlFor (base, path);
        ASSERT_TRUE (url.has_value()) << path;
        EXPECT_EQ (url->getDomain(), "api.example.com");
    }

    Bridge bridge;
    bridge.send (R"({"type": "apiPost", "reqId": "a", "path": "/plugin", "json": "{}"})");
    bridge.send (R"({"type": "apiPost", "reqId": "b", "path": "/plugin/../x", "json": "{}"})");
    EXPECT_EQ (SablewickEditor::backgroundAnswersInFlight(), 0) << "no request started";
    // A refused path gets no answer at all, unlike a bad stretch request, which is answered with
    // an error.
    EXPECT_TRUE (bridge.awaitAnswers ("zkApiResult").empty());
}

namespace
{
/// A one-request HTTP server on a local port: records what it received and answers with
/// `status` and `body`.
struct OneShotServer : juce::Thread
{
    // Bound to port 0 so that the system picks a free port; port() tells which one.
    juce::StreamingSocket listener;
    // Written by the server thread without a lock, so a test may read it only after stopThread has
    // returned.
    juce::String received;
    int status;
    juce::String body;

    OneShotServer (int statusToSend, juce::String bodyToSend)
        : juce::Thread ("test server"), status (statusToSend), body (std::move (bodyToSend))
    {
        // Listening starts before the thread does, because run() waits on this socket at once and
        // the test asks for the port right after construction.
        listener.createListener (0, "127.0.0.1");
        startThread();
    }
    ~OneShotServer() override
    {
        // Closing the listener ends a wait for a connection that never came, so the thread can
        // finish. It must have stopped before the members it uses are destroyed.
        listener.close();
        stopThread (2000);
    }
    int port() const { return listener.getBoundPort(); }

    void run() override
    {
        // Gives null when the listener is closed before anyone connects; then there is nobody to
        // answer.
        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
        if (client == nullptr)
            return;
        char buffer[4096];
        while (! threadShouldExit())
        {
            // A result of 1 means there is data to read. A timeout of 2 s or an error ends the
            // loop, and the reply is sent for what has arrived.
            if (client->waitUntilReady (true, 2000) != 1)
                break;
            // With false, read returns what is there instead of blocking until the buffer is full,
            // which a short request would never manage.
            const int n = client->read (buffer, sizeof (buffer), false);
            if (n <= 0)
                break;
            received += juce::String::fromUTF8 (buffer, n);
            const auto headerEnd = received.indexOf ("\r\n\r\n");
            if (headerEnd >= 0)
            {
                // The request is complete once the text after the blank line is as long as
                // Content-Length says. With the headers ending at 100 and a length of 16, that is
                // 100 + 4 + 16 = 120 characters. Without the header the length is 0 and reading
                // stops after the headers. Characters are compared with bytes here, so request
                // bodies should be ASCII.
                const int length = received.fromFirstOccurrenceOf ("Content-Length:", false, true).trim().getIntValue();
                if (received.length() - (headerEnd + 4) >= length)
                    break;
            }
        }
        // The length is given in UTF-8 bytes, as HTTP requires, and the connection is announced as
        // closing because the server handles one request only.
        const auto reply = "HTTP/1.1 " + juce::String (status) + " Whatever\r\nContent-Length: "
                           + juce::String (body.getNumBytesAsUTF8()) + "\r\nConnection: close\r\n\r\n" + body;
        client->write (reply.toRawUTF8(), (int) reply.getNumBytesAsUTF8());
    }
};

// Points API calls at `url` while the object lives. The variable belongs to the whole process, so
// it is removed at the end of the scope to keep it from later tests. Declare it before the Bridge,
// so that it is still set while the editor's jobs wind down.
struct ApiBase
{
    explicit ApiBase (const juce::String& url) { setenv ("TAMBERLO_API_BASE_URL", url.toRawUTF8(), 1); }
    ~ApiBase() { unsetenv ("TAMBERLO_API_BASE_URL"); }
};
} // namespace

TEST (BridgeDispatch, ApiPostSendsTheJsonAndAnswersStatusAndBody)
{
    OneShotServer server (201, R"({"fill":"ok"})");
    const ApiBase base ("http://127.0.0.1:" + juce::String (server.port()));
    Bridge bridge;
    bridge.send (R"({"type": "apiPost", "reqId": "q1", "path": "/plugin/describe", "json": "{\"text\":\"rolls\"}"})");
    const auto answers = bridge.awaitAnswers ("zkApiResult");
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0].record["reqId"].toString(), "q1");
    EXPECT_EQ ((int) answers[0].record["status"], 201);
    EXPECT_EQ (answers[0].record["body"].toString(), R"({"fill":"ok"})");
    // Waits for the server thread to end before `received` is read, since that thread writes it.
    server.stopThread (2000);
    EXPECT_TRUE (server.received.startsWith ("POST /plugin/describe HTTP/1.1")) << server.received;
    EXPECT_TRUE (server.received.containsIgnoreCase ("Content-Type: application/json"));
    // The "json" field is sent as it stands: the body is the text itself, not a JSON string
    // wrapped around it.
    EXPECT_TRUE (server.received.endsWith (R"({"text":"rolls"})"));
}

TEST (BridgeDispatch, ApiPostToAnUnreachableServerAnswersStatusZero)
{
    // Binds a port and releases it at the end of the block. That yields a port which was free a
    // moment ago and where nothing should be listening.
    int port = 0;
    {
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        port = probe.getBoundPort();
    }
    const ApiBase base ("http://127.0.0.1:" + juce::String (port));
    Bridge bridge;
    bridge.send (R"({"type": "apiPost", "reqId": "q2", "path": "/plugin/x"})");
    const auto answers = bridge.awaitAnswers ("zkApiResult");
    ASSERT_EQ (answers.size(), 1u);
    // A failed connection is still answered, with status 0 and an empty body, so the page can tell
    // it from a reply by the server.
    EXPECT_EQ ((int) answers[0].record["status"], 0);
    EXPECT_EQ (answers[0].record["body"].toString(), "");
}

TEST (BridgeDispatch, ClosingTheEditorCancelsASlowJobWithinABoundedWait)
{
    LocalHttpServer silent; // accepts and never answers
    const ApiBase base (silent.base());
    Bridge bridge;
    bridge.send (R"({"type": "apiPost", "reqId": "slow", "path": "/plugin/describe", "json": "{}"})");
    // Waits until the server has accepted the connection. Closing the editor earlier might only
    // remove a queued job and would not test the cancelling of a running one.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return silent.accepted() == 1; }, 10000)) << "the job is under way";

    const auto start = std::chrono::steady_clock::now();
    bridge.editor.reset();
    const auto closedSec = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    // The server stays silent, so a close that waited for the reply would run into this limit.
    EXPECT_LT (closedSec, 3.0);
    EXPECT_TRUE (pumpMessagesUntil ([] { return SablewickEditor::backgroundAnswersInFlight() == 0; }, 5000));
    EXPECT_TRUE (bridge.events.empty());
    std::printf ("[ figures ] closing the editor during a hanging API call: %.0f ms\n", closedSec * 1000);
}

//==============================================================================
TEST (BridgeDispatch, DownloadsLandInDownloadsUnderAFreeName)
{
    Bridge bridge;
    // Creating this folder makes the editor write the file directly instead of opening a dialog.
    const auto downloads = bridge.folder ("home/Downloads");
    downloads.getChildFile ("fill.wav").replaceWithText ("old");
    downloads.getChildFile ("fill(2).wav").replaceWithText ("old");
    const auto bytes = base64Of ("RIFF-new");

    // The rows build on each other. "fill.wav" and "fill(2).wav" are taken, so the first row
    // writes "fill(3).wav"; the second asks for that very name and gets "fill(4).wav", counting on
    // instead of adding a second number. Missing names fall back to "export.wav" and "remap.mid".
    // Slashes are removed, so "../../up.wav" becomes "....up.wav" inside Downloads.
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
    // The files that were there before must keep their contents.
    EXPECT_EQ (downloads.getChildFile ("fill.wav").loadFileAsString(), "old");
    EXPECT_TRUE (bridge.dialogs.empty());
}

TEST (BridgeDispatch, DownloadsWithNothingToWriteDoNothing)
{
    Bridge bridge;
    const auto downloads = bridge.folder ("home/Downloads");
    // Exactly 64 MiB, the first size that is refused; the block of one byte less further down is
    // still written.
    juce::MemoryBlock limit (67'108'864, true);
    const auto tooLarge = juce::Base64::toBase64 (limit.getData(), limit.getSize());
    // Empty data, characters outside base64 and a surplus "=" after a complete group all write
    // nothing. This is stricter than source chunks, which keep what decoded before the fault.
    for (const auto& [json, base64] : std::vector<std::pair<const char*, juce::String>>{
             { R"({"type": "downloadExport"})", "" },
             { R"({"type": "downloadExport"})", "!!!!" },
             { R"({"type": "downloadExport"})", "QUJD" + juce::String ("=") },
             { R"({"type": "downloadFree"})", "" },
             { R"({"type": "downloadFree"})", tooLarge },
         })
        bridge.send (json, { { "base64", base64 } });
    EXPECT_TRUE (bridge.events.empty());
    EXPECT_TRUE (bridge.dialogs.empty());
    // Counts folders as well as files, so a leftover empty or partial file would show up.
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
    // The page hears nothing while the dialog is open; the answer depends on how it closes.
    EXPECT_TRUE (bridge.events.empty());
    ASSERT_EQ (bridge.dialogs.size(), 1u);
    EXPECT_EQ (bridge.dialogs[0].title, "Save export.wav");
    // The dialog proposes the default name in the Desktop folder, and its pattern follows the
    // extension.
    EXPECT_EQ (bridge.dialogs[0].initialFile, bridge.editor->desktop.desktop.getChildFile ("export.wav"));
    EXPECT_EQ (bridge.dialogs[0].patterns, "*.wav");
    EXPECT_TRUE ((bridge.dialogs[0].flags & juce::FileBrowserComponent::saveMode) != 0);

    const auto chosen = bridge.folder ("chosen").getChildFile ("mine.wav");
    bridge.finishDialog ({ chosen });
    ASSERT_EQ (bridge.events.size(), 1u);
    EXPECT_TRUE ((bool) bridge.events[0].record["ok"]);
    // The answer carries the name the user chose, not the one proposed.
    EXPECT_EQ (bridge.events[0].record["filename"].toString(), "mine.wav");
    EXPECT_EQ (bridge.events[0].record["path"].toString(), chosen.getFullPathName());
    EXPECT_EQ (chosen.loadFileAsString(), "bytes");

    // A write that fails is reported, not hidden.
    bridge.send (R"({"type": "downloadExport"})", { { "base64", base64Of ("bytes") } });
    bridge.folder ("chosen/a-folder/inside"); // a folder with contents cannot be replaced by a file
    bridge.finishDialog ({ bridge.folder ("chosen/a-folder") });
    ASSERT_EQ (bridge.events.size(), 2u);
    // The failed write is answered with ok set to false and the name of the chosen target.
    EXPECT_FALSE ((bool) bridge.events[1].record["ok"]);
    EXPECT_EQ (bridge.events[1].record["filename"].toString(), "a-folder");

    bridge.send (R"({"type": "downloadExport"})", { { "base64", base64Of ("bytes") } });
    bridge.finishDialog ({});
    EXPECT_EQ (bridge.events.size(), 2u) << "cancelled: nothing";
}

TEST (BridgeDispatch, SaveExportUsesTheCurrentExportThroughADialog)
{
    Bridge bridge;
    // There is nothing to save yet, so no dialog opens.
    bridge.send (R"({"type": "saveExport"})");
    EXPECT_TRUE (bridge.dialogs.empty()) << "no export yet";

    // Only stores the export in the editor. saveExport sends no data of its own and uses what was
    // stored here.
    bridge.send (R"({"type": "exportState", "filename": "Fill 12 - 120bpm.wav"})", { { "base64", base64Of ("WAVE") } });
    EXPECT_EQ (bridge.editor->getExportFilename(), "Fill 12 - 120bpm.wav");
    bridge.send (R"({"type": "saveExport"})");
    ASSERT_EQ (bridge.dialogs.size(), 1u);
    EXPECT_EQ (bridge.dialogs[0].title, "Save groove");
    EXPECT_EQ (bridge.dialogs[0].initialFile, bridge.editor->desktop.desktop.getChildFile ("Fill 12 - 120bpm.wav"));
    EXPECT_EQ (bridge.dialogs[0].patterns, "*.wav");
    const auto chosen = bridge.folder ("out").getChildFile ("saved.wav");
    // The old contents are longer than the four new bytes, so a write that did not cut the file to
    // length would leave a visible tail.
    chosen.replaceWithText ("older and longer");
    bridge.finishDialog ({ chosen });
    EXPECT_EQ (chosen.loadFileAsString(), "WAVE");
    EXPECT_TRUE (bridge.events.empty()) << "no answer to the page";

    // dragExport brings its own data, makes it the current export and opens the save dialog at
    // once. With an empty name the proposal for this MIDI data is "groove.mid", and the pattern
    // changes to match.
    bridge.send (R"({"type": "dragExport", "filename": ""})", { { "base64", base64Of ("MThd") } });
    ASSERT_EQ (bridge.dialogs.size(), 2u);
    EXPECT_EQ (bridge.dialogs[1].initialFile.getFileName(), "groove.mid");
    EXPECT_EQ (bridge.dialogs[1].patterns, "*.mid");
    EXPECT_EQ (bridge.editor->getExportBase64(), base64Of ("MThd"));

    // An exportState without name and data clears the current export instead of keeping the
    // previous one.
    bridge.send (R"({"type": "exportState"})");
    EXPECT_TRUE (bridge.editor->getExportBase64().isEmpty());
    EXPECT_TRUE (bridge.editor->getExportFilename().isEmpty());
}
