/*
 * Sends records with overflowing, extreme and oddly typed numbers through the field readers and
 * the editor's page handler, and checks what the processor stores from them. The records go
 * through the bridge's own JSON reader, so the tests see the values that a page's text really
 * yields. The processor tests put audio in place first, then set a position, read it back from the
 * atomics and, in places, render a block from it. That order matters, because the length of the
 * stored audio decides where a position wraps or stops.
 */
#include "codec/BridgeRecord.h"
#include "TestSupport.h"
#include "editor/PluginEditor.h"
#include "webview/BridgeJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tamberlo;
using namespace tamberlo::test;

namespace
{
/// A record as the web view hands it over: JSON text through the bridge's own reader.
juce::var record (const std::string& json)
{
    // A failed parse is recorded but does not stop the test: the caller still gets whatever value
    // came back, and the JSON text in the message tells the cases apart.
    const auto value = webview::bridgeJson::read (json.data(), json.size());
    EXPECT_TRUE (value.isObject()) << json;
    return value;
}

/// A loop whose sample i holds i ÷ count, so every read inside it is finite and below 1.
juce::String rampWavBase64 (int frames, double rate)
{
    juce::MemoryBlock bytes;
    {
        // The inner scope destroys the writer before the bytes are read. Only then are the WAV
        // header's lengths final and the memory block trimmed to the size written.
        juce::WavAudioFormat wav;
        // The writer takes over the stream and deletes it. At 32 bits JUCE writes float samples,
        // so the ramp is not rounded to integer steps.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate, 2, 32, {}, 0));
        juce::AudioBuffer<float> buffer (2, frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, (float) i / (float) frames);
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

// The finite check is needed beside the limit, since NaN compares false with everything and would
// pass `> limit`. A buffer without samples passes.
bool finiteAndAtMost (const juce::AudioBuffer<float>& out, float limit)
{
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (! std::isfinite (out.getSample (c, i)) || std::abs (out.getSample (c, i)) > limit)
                return false;
    return true;
}

/// Numbers a page could send that are not usable as they stand: overflowing literals read as
/// infinities, and finite extremes whose product with a sample rate overflows.
const char* const hostileNumbers[] = { "1e400", "-1e400", "1e308",   "-1e308", "1.7976931348623157e308",
                                       "-0",    "-0.0",   "4.9e-324" };
} // namespace

TEST (BridgeRecord, NonFiniteNumbersReadAsMissingFields)
{
    struct Case
    {
        const char* json;
        double number; // numberField with fallback 7
        int integer;   // intField with fallback 7
    };
    // Fractions are cut towards zero (2.75 gives 2, -2.75 gives -2). A finite number outside the
    // int range is kept by numberField but gives intField's fallback: 3000000000 exceeds
    // 2147483647, so 7. The lowest int, -2147483648, is still accepted.
    const Case cases[] = {
        { R"({"x": 1e400})", 7.0, 7 },
        { R"({"x": -1e400})", 7.0, 7 },
        { R"({"x": 1e308})", 1e308, 7 },
        { R"({"x": -0})", 0.0, 0 },
        { R"({"x": 2.75})", 2.75, 2 },
        { R"({"x": -2.75})", -2.75, -2 },
        { R"({"x": 3000000000})", 3.0e9, 7 },
        { R"({"x": -2147483648})", -2147483648.0, -2147483647 - 1 },
        { R"({"x": "12"})", 12.0, 12 },
        { R"({"x": true})", 1.0, 1 },
        { R"({"y": 1})", 7.0, 7 },
    };
    for (const auto& c : cases)
    {
        const auto r = record (c.json);
        EXPECT_EQ (numberField (r, "x", 7.0), c.number) << c.json;
        EXPECT_EQ (intField (r, "x", 7), c.integer) << c.json;
    }
}

// Each hostile number is sent as the start position of a loop, an armed loop and a one-shot. The
// stored positions are checked before a block is rendered, then the output and the positions after
// it.
TEST (BridgeRecord, HostileOffsetsNeverReachTheAudioThreadAsIndices)
{
    auto processor = makeProcessor (48000.0, 512);
    SablewickEditor editor (*processor);
    editor.emitForTesting = [] (const juce::Identifier&, const juce::var&) {};
    auto& p = *processor;

    const auto loop = rampWavBase64 (48000, 48000.0); // 1 s
    const auto send = [&editor] (const std::string& json) { editor.handleFromPage (record (json)); };
    // The loop ends at 0.75 s although the buffer lasts 1 s, so main and armed positions have to
    // stay below 0.75, while the shot may use the full second.
    send (R"({"type": "previewBuffer", "loopEndSec": 0.75, "base64": ")" + loop.toStdString() + "\"}");
    send (R"({"type": "previewShot", "base64": ")" + loop.toStdString() + "\"}");
    p.previewStop();

    for (const auto* number : hostileNumbers)
    {
        const std::string n (number);
        for (const auto* type : { "previewPlay", "previewArm", "previewShot" })
        {
            p.previewStop();
            const std::string field = std::string (type) == "previewShot" ? "fromSec" : "offsetSec";
            std::string json = R"({"type": ")" + std::string (type) + R"(", ")" + field + "\": " + n;
            // A shot message brings its audio along, and its position field has another name; the
            // loop messages use the buffer sent before.
            if (std::string (type) == "previewShot")
                json += R"(, "base64": ")" + loop.toStdString() + "\"";
            json += "}";
            send (json);

            // All three positions are checked whichever message was sent. The loop ranges exclude
            // their end, because a loop wraps there; the shot's range includes it, because a
            // one-shot may rest at its end.
            const double mainPos = p.mainPosSec.load(), armPos = p.armFromSec.load(), shotPos = p.shotPosSec.load();
            ASSERT_TRUE (mainPos >= 0.0 && mainPos < 0.75) << json << " main " << mainPos;
            ASSERT_TRUE (armPos >= 0.0 && armPos < 0.75) << json << " arm " << armPos;
            ASSERT_TRUE (shotPos >= 0.0 && shotPos <= 1.0) << json << " shot " << shotPos;

            // Host stopped: an armed loop starts at once.
            const auto out = runBlock (p, 512);
            EXPECT_TRUE (finiteAndAtMost (out, 1.0f)) << json;
            EXPECT_TRUE (std::isfinite (p.mainPosSec.load()) && std::isfinite (p.shotPosSec.load())) << json;
        }
    }

    // An overflowing field reads as missing: the default position 0 plays the loop's first sample.
    p.previewStop();
    send (R"({"type": "previewPlay", "offsetSec": 1e400})");
    EXPECT_EQ (p.mainPosSec.load(), 0.0);
    EXPECT_EQ (runBlock (p, 4).getSample (0, 0), 0.0f);
    // The block of 4 consumed samples 0 to 3, so the next block starts at sample 4, which holds 4
    // / 48000.
    EXPECT_NEAR (runBlock (p, 1).getSample (1, 0), 4.0f / 48000.0f, 1.0e-7f);

    // A loop end and a gain that overflow take their defaults too: the whole buffer, gain 1.
    send (R"({"type": "previewBuffer", "loopEndSec": 1e400, "base64": ")" + loop.toStdString() + "\"}");
    send (R"({"type": "previewGain", "gain": -1e400})");
    EXPECT_EQ (p.targetGain.load(), 1.0f);
    // 0.9 lies beyond the earlier loop end: if 0.75 were still in force, the position would wrap
    // to 0.15.
    send (R"({"type": "previewPlay", "offsetSec": 0.9})");
    EXPECT_NEAR (p.mainPosSec.load(), 0.9, 1.0e-12) << "inside the whole 1 s buffer";
}

TEST (BridgeRecord, PositionsAreClampedIntoTheSlotBeforeTheAudioThreadSeesThem)
{
    auto p = makeProcessor (48000.0, 512);
    p->previewPlay (1e308);
    EXPECT_EQ (p->mainPosSec.load(), maxUnboundPositionSec) << "no slot yet: bounded";

    juce::AudioBuffer<float> loop (1, 4800); // 0.1 s
    loop.clear();
    // The loop end is passed as 0, yet the next check wraps at the full 0.1 s: 0.25 less two
    // lengths leaves 0.05.
    p->setPreviewMain (std::move (loop), 48000.0, 0.0);
    p->previewPlay (0.25);
    EXPECT_NEAR (p->mainPosSec.load(), 0.05, 1.0e-12) << "a loop wraps";
    p->previewArm (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (p->armFromSec.load(), 0.0);

    juce::AudioBuffer<float> shot (1, 4800);
    shot.clear();
    p->setPreviewShot (std::move (shot), 48000.0);
    p->previewShotStart (std::numeric_limits<double>::infinity());
    EXPECT_EQ (p->shotPosSec.load(), 0.0) << "not finite counts as the start";
    // Unlike infinity, a huge finite position is clamped to the end of the shot, not sent to its
    // start.
    p->previewShotStart (1e308);
    EXPECT_NEAR (p->shotPosSec.load(), 0.1, 1.0e-12) << "a one-shot stops at its end";
    runBlock (*p, 64);
    // No block ran between the two starts, so just the second one, already at its end, is counted.
    EXPECT_EQ (p->shotEndedCount.load(), 1);
}
