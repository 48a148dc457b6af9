// The bridge's session routes: "ready" with its restore offer, "uiState" and the source loop's uploads.

#include "BridgeFixture.h"

#include <gtest/gtest.h>

using namespace tamberlo;
using namespace tamberlo::test;

// An offer needs a stored page state and a source that is either a demo or has audio bytes; one
// without the other is not enough. A standalone program also holds the offer back on its first
// ready and makes it from the second on, while a plugin makes it at once.
TEST (BridgeDispatch, ReadyPushesStateThenOffersTheSession)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        const char* uiState;
        bool demo;
        int wavBytes;
        // The expected offer for each ready sent in turn to the same editor; the second stands for
        // a reload of the page.
        std::vector<bool> restoreOnEachReady;
    };
    const auto vst3 = juce::AudioProcessor::wrapperType_VST3;
    const auto standalone = juce::AudioProcessor::wrapperType_Standalone;
    const Case cases[] = {
        { vst3, R"({"a":1})", true, 0, { true, true } },        { vst3, R"({"a":1})", false, 0, { false, false } },
        { vst3, R"({"a":1})", false, 10, { true, true } },      { vst3, "", true, 10, { false, false } },
        { standalone, R"({"a":1})", true, 0, { false, true } },
    };
    for (const auto& c : cases)
    {
        auto processor = makeProcessor (48000.0, 512, c.wrapper);
        processor->setUiState (c.uiState);
        // The audio is just zeros of the given length, since the offer depends on whether there
        // are bytes and not on what they hold.
        processor->setSourceAudio ("Loop A", 96.0, c.demo, juce::MemoryBlock ((size_t) c.wavBytes, true));
        Bridge bridge;
        // The fixture's editor is closed before its processor is replaced, as it would otherwise
        // outlive the processor it was opened on; openEditor then makes one for the new processor.
        bridge.editor.reset();
        bridge.processor = std::move (processor);
        bridge.openEditor();

        for (const bool expected : c.restoreOnEachReady)
        {
            bridge.events.clear();
            bridge.send (R"({"type": "ready"})");
            // This is an ASSERT because the lines below index both events. Their order counts too:
            // the state comes first, then the offer.
            ASSERT_EQ (bridge.events.size(), 2u) << "a plugin takes its MIDI from the host's blocks: no device list";
            EXPECT_EQ (bridge.events[0].id, "zkFromNative");
            EXPECT_EQ (bridge.events[0].record["version"].toString(), "0.1.61");
            EXPECT_EQ (bridge.events[1].id, "zkRestore");
            const auto& restore = bridge.events[1].record;
            EXPECT_EQ ((bool) restore["restore"], expected)
                << c.uiState << " demo " << c.demo << " bytes " << c.wavBytes;
            // A refused offer leaves the property out altogether instead of sending it empty.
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
    // A new session has nothing to offer. The events pile up during this test, so back() picks the
    // answer to the latest ready.
    EXPECT_FALSE ((bool) bridge.named ("zkRestore").back().record["restore"]);

    // The page's state travels as a string inside the record and has to come back as the same
    // text, not as a parsed object.
    bridge.send (R"({"type": "uiState", "json": "{\"page\":2}"})");
    bridge.send (R"({"type": "sourceAudio", "demo": true, "name": "Starter 3", "bpm": 90})");
    bridge.send (R"({"type": "ready"})");
    const auto offer = bridge.named ("zkRestore").back().record;
    EXPECT_TRUE ((bool) offer["restore"]);
    EXPECT_EQ (offer["uiState"].toString(), "{\"page\":2}");
    EXPECT_EQ (offer["name"].toString(), "Starter 3");
    // A demo is stored without bytes; its flag alone is enough for the offer above.
    EXPECT_TRUE (bridge.processor->savedSession().srcWav.isEmpty());
}

TEST (BridgeDispatch, AnUploadThatGrowsPastItsLimitIsDroppedAndTheKeptLoopStays)
{
    Bridge bridge;
    // Asks the processor anew on each call, so each check sees the session as it is at that point.
    const auto stored = [&] { return bridge.processor->savedSession(); };
    // This is the loop that the failed upload below must leave in place.
    bridge.send (R"({"type": "sourceAudio", "name": "kept.wav", "bpm": 100})", { { "wavBase64", base64Of ("RIFF") } });

    constexpr size_t chunkBytes = 16u * 1024u * 1024u;
    // The limit is checked against decoded bytes, so the chunk is measured before encoding; its
    // base64 text is about a third longer. It is encoded once and sent again and again.
    const auto chunk = juce::Base64::toBase64 (std::string (chunkBytes, 'x').data(), chunkBytes);
    // The limit has to be a whole number of chunks, or the loops below would not end exactly on it
    // or exactly one chunk past it.
    static_assert (BridgeDispatcher::maxSourceUploadBytes % chunkBytes == 0);
    bridge.send (R"({"type": "sourceAudioBegin", "id": "big", "name": "big.wav", "bpm": 90})");
    // The <= sends one chunk more than fits: with a limit of four chunks it would run for 0 to 4
    // and send five.
    for (size_t sent = 0; sent <= BridgeDispatcher::maxSourceUploadBytes; sent += chunkBytes)
        bridge.send (R"({"type": "sourceAudioChunk", "id": "big"})", { { "data", chunk } });
    // The end of a dropped upload must store nothing, neither the part that had fitted nor the new
    // name.
    bridge.send (R"({"type": "sourceAudioEnd", "id": "big"})");
    EXPECT_EQ (stored().srcWav.toString(), "RIFF");
    EXPECT_EQ (stored().srcName, "kept.wav");

    // Exactly at the limit is taken.
    bridge.send (R"({"type": "sourceAudioBegin", "id": "full", "name": "full.wav", "bpm": 90})");
    // The < stops one chunk earlier than the loop above, so the sum is the limit itself.
    for (size_t sent = 0; sent < BridgeDispatcher::maxSourceUploadBytes; sent += chunkBytes)
        bridge.send (R"({"type": "sourceAudioChunk", "id": "full"})", { { "data", chunk } });
    bridge.send (R"({"type": "sourceAudioEnd", "id": "full"})");
    EXPECT_EQ (stored().srcWav.getSize(), BridgeDispatcher::maxSourceUploadBytes);
}

TEST (BridgeDispatch, SourceUploadsKeepOnlyTheOpenUploadsChunks)
{
    Bridge bridge;
    const auto stored = [&] { return bridge.processor->savedSession(); };

    // A chunk and an end before any begin are ignored; they do not open an upload by themselves.
    bridge.send (R"({"type": "sourceAudioChunk", "id": "A"})", { { "data", base64Of ("early") } });
    bridge.send (R"({"type": "sourceAudioEnd", "id": "A"})");
    EXPECT_TRUE (stored().srcWav.isEmpty()) << "nothing open";

    bridge.send (R"({"type": "sourceAudioBegin", "id": "A", "name": "take.wav", "bpm": 120})");
    bridge.send (R"({"type": "sourceAudioChunk", "id": "A"})", { { "data", base64Of ("one-") } });
    // The chunk for B arrives between two for A and is skipped, so the result is "one-" followed
    // by "two".
    bridge.send (R"({"type": "sourceAudioChunk", "id": "B"})", { { "data", base64Of ("other") } });
    bridge.send (R"({"type": "sourceAudioChunk", "id": "A"})", { { "data", base64Of ("two") } });
    bridge.send (R"({"type": "sourceAudioEnd", "id": "B"})");
    EXPECT_TRUE (stored().srcWav.isEmpty()) << "an end for another id leaves the upload open";
    bridge.send (R"({"type": "sourceAudioEnd", "id": "A"})");
    EXPECT_EQ (stored().srcWav.toString(), "one-two");
    EXPECT_EQ (stored().srcName, "take.wav");
    EXPECT_EQ (stored().srcBpm, 120.0);
    EXPECT_FALSE (stored().srcDemo);

    // The id A was valid before, but its end closed the upload. The late chunk is not appended,
    // and the second end does not replace the loop with an empty one.
    bridge.send (R"({"type": "sourceAudioChunk", "id": "A"})", { { "data", base64Of ("late") } });
    bridge.send (R"({"type": "sourceAudioEnd", "id": "A"})");
    EXPECT_EQ (stored().srcWav.toString(), "one-two") << "closed after its end";

    // A new begin drops an unfinished upload; invalid base64 keeps what decoded before the fault.
    bridge.send (R"({"type": "sourceAudioBegin", "id": "C"})");
    bridge.send (R"({"type": "sourceAudioChunk", "id": "C"})", { { "data", base64Of ("lost") } });
    bridge.send (R"({"type": "sourceAudioBegin", "id": "D"})");
    bridge.send (R"({"type": "sourceAudioChunk", "id": "D"})", { { "data", base64Of ("kept") + "!!!!" } });
    bridge.send (R"({"type": "sourceAudioEnd", "id": "D"})");
    EXPECT_EQ (stored().srcWav.toString(), "kept");

    // A loop sent whole in one message replaces the one that came in chunks.
    bridge.send (R"({"type": "sourceAudio", "name": "x.wav", "bpm": 100})", { { "wavBase64", base64Of ("RIFF") } });
    EXPECT_EQ (stored().srcWav.toString(), "RIFF");
    // Uploads are not answered, whether they were stored, skipped or dropped.
    EXPECT_TRUE (bridge.events.empty());
}
