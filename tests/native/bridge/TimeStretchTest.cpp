#include "bridge/TimeStretch.h"
#include "codec/WavBridgeCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>

using namespace tamberlo;

namespace
{
juce::AudioBuffer<float> sine (int channels, int samples, double hz, double rate)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return buffer;
}

/// Frequency from the rising zero crossings of samples [from, to) of channel 0 (by default the
/// middle half).
double measuredHz (const juce::AudioBuffer<float>& buffer, double rate, int from = -1, int to = -1)
{
    if (from < 0)
        from = buffer.getNumSamples() / 4, to = 3 * buffer.getNumSamples() / 4;
    int first = -1, last = -1, crossings = 0;
    for (int i = from + 1; i < to; ++i)
        if (buffer.getSample (0, i - 1) < 0.0f && buffer.getSample (0, i) >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}
} // namespace

TEST (TimeStretch, GivesExactlyTheRoundedLengthAndAtMostTwoChannels)
{
    const struct
    {
        int channels, samples;
        double ratio;
        int expectedChannels, expectedSamples;
    } cases[] = {
        { 2, 48000, 2.0, 2, 24000 }, { 2, 48000, 0.5, 2, 96000 }, { 1, 1, 4.0, 1, 1 },
        { 3, 4800, 1.0, 2, 4800 },   { 1, 4800, 0.9, 1, 5333 },   { 2, 3, 2.0, 2, 2 }, // 1.5 rounds away from zero
    };
    for (const auto& c : cases)
    {
        const auto out = stretchToLength (sine (c.channels, c.samples, 220.0, 48000.0), 48000.0, c.ratio);
        EXPECT_EQ (out.getNumChannels(), c.expectedChannels) << c.samples << " at " << c.ratio;
        EXPECT_EQ (out.getNumSamples(), c.expectedSamples) << c.samples << " at " << c.ratio;
    }
    EXPECT_EQ (stretchedLength (5, 2.0), 3);
    EXPECT_EQ (stretchedLength (0, 3.0), 1);
}

TEST (TimeStretch, KeepsThePitch)
{
    for (const double ratio : { 0.8, 1.25 })
    {
        const auto out = stretchToLength (sine (2, 48000, 440.0, 48000.0), 48000.0, ratio);
        EXPECT_NEAR (measuredHz (out, 48000.0), 440.0, 440.0 * 0.02) << "ratio " << ratio;
    }
}

// A clip of many pieces: each piece's output is taken before the next, so none of it is lost
// (the stretcher's own output buffer holds far less than these results) and the tail is
// flushed: every eighth of the result carries the tone, at its pitch.
TEST (TimeStretch, StretchesAClipOfManyPiecesWithoutLosingAnyOfIt)
{
    constexpr double rate = 48000.0, hz = 440.0;
    const struct
    {
        int channels, samples;
        double ratio;
    } cases[] = {
        { 2, 40 * stretchChunkSamples, 0.8 },          { 2, 40 * stretchChunkSamples, 1.25 },
        { 1, 30 * stretchChunkSamples, 0.5 },          { 2, 30 * stretchChunkSamples, 2.0 },
        { 1, 5 * stretchChunkSamples + 77, 1.0 / 16 }, // 16 times longer: the flush at the end is large
        { 2, 48 * stretchChunkSamples + 3, 12.0 },
    };
    for (const auto& c : cases)
    {
        const auto clip = sine (c.channels, c.samples, hz, rate);
        const auto out = stretchToLength (clip, rate, c.ratio);
        ASSERT_EQ (out.getNumSamples(), stretchedLength (c.samples, c.ratio)) << c.samples << " at " << c.ratio;
        ASSERT_EQ (out.getNumChannels(), c.channels);
        const int eighth = out.getNumSamples() / 8;
        for (int part = 0; part < 8; ++part)
            for (int ch = 0; ch < c.channels; ++ch)
            {
                // The tone's RMS is 0.5 / √2 ≈ 0.35; a lost stretch of output is silence.
                EXPECT_GT (out.getRMSLevel (ch, part * eighth, eighth), 0.2f)
                    << "eighth " << part << ", channel " << ch << ", ratio " << c.ratio;
            }
        for (const int part : { 1, 4, 6 })
            EXPECT_NEAR (measuredHz (out, rate, part * eighth, (part + 1) * eighth), hz, hz * 0.02)
                << "eighth " << part << ", ratio " << c.ratio;
    }
}

TEST (TimeStretch, ACancelBeforeTheStartGivesNothing)
{
    const std::atomic<bool> cancelled{ true };
    EXPECT_EQ (
        stretchToLength (sine (2, 10 * stretchChunkSamples, 220.0, 48000.0), 48000.0, 1.25, &cancelled).getNumSamples(),
        0);
    const std::atomic<bool> notCancelled{ false };
    EXPECT_EQ (stretchToLength (sine (2, 10 * stretchChunkSamples, 220.0, 48000.0), 48000.0, 1.25, &notCancelled)
                   .getNumSamples(),
               8 * stretchChunkSamples);
}

// A cancel while the stretch runs (half a second in: the stretcher's own set-up, which no cancel
// interrupts, has ended): it stops within a piece and gives the empty buffer its caller answers
// as a failure. The clip is long enough (a minute) that an uncancelled stretch runs for seconds.
TEST (TimeStretch, ACancelMidwayStopsWithinAPieceAndGivesNothing)
{
    using Clock = std::chrono::steady_clock;
    constexpr double rate = 48000.0;
    auto clip = sine (1, (int) (60 * rate), 220.0, rate);
    clip.setSize (2, clip.getNumSamples(), true);
    clip.copyFrom (1, 0, clip, 0, 0, clip.getNumSamples());
    std::atomic<bool> cancelled{ false };
    Clock::time_point returnedAt;
    auto job = std::async (std::launch::async,
                           [&]
                           {
                               auto out = stretchToLength (clip, rate, 0.9, &cancelled);
                               returnedAt = Clock::now();
                               return out;
                           });
    ASSERT_EQ (job.wait_for (std::chrono::milliseconds (500)), std::future_status::timeout)
        << "the stretch ended before it was cancelled";
    const auto cancelledAt = Clock::now();
    cancelled = true;
    // Generous for a busy machine: one piece is well under a millisecond of work.
    ASSERT_EQ (job.wait_for (std::chrono::seconds (2)), std::future_status::ready);
    EXPECT_EQ (job.get().getNumSamples(), 0);
    const auto stoppedMs = std::chrono::duration<double, std::milli> (returnedAt - cancelledAt).count();
    RecordProperty ("stoppedAfterCancelMs", juce::String (stoppedMs, 2).toStdString());
}

TEST (TimeStretch, RefusesRatiosAndRatesThatAreNotPositive)
{
    const auto clip = sine (2, 1000, 100.0, 48000.0);
    EXPECT_EQ (stretchToLength (clip, 48000.0, 0.0).getNumSamples(), 0);
    EXPECT_EQ (stretchToLength (clip, 48000.0, -1.0).getNumSamples(), 0);
    EXPECT_EQ (stretchToLength (clip, 48000.0, std::nan ("")).getNumSamples(), 0);
    EXPECT_EQ (stretchToLength (clip, 0.0, 1.5).getNumSamples(), 0);
    EXPECT_EQ (stretchToLength (juce::AudioBuffer<float>(), 48000.0, 1.5).getNumSamples(), 0);
}

TEST (TimeStretch, RefusesResultsMoreThanSixteenTimesLongerOrShorter)
{
    const struct
    {
        int samples;
        double ratio;
        bool within;
    } cases[] = {
        { 48000, 16.0, true },     { 48000, 16.5, false },     { 48000, 1.0e9, false }, // a time ratio of 1e-9
        { 48000, 1.0 / 16, true }, { 48000, 1.0 / 17, false }, { 48000, 1.0e-9, false },
        { 1, 1.0e9, true }, // one sample stays one sample
    };
    for (const auto& c : cases)
        EXPECT_EQ (stretchWithinLimits (c.samples, 48000.0, c.ratio), c.within) << c.samples << " at " << c.ratio;
    EXPECT_EQ (stretchToLength (sine (2, 48000, 100.0, 48000.0), 48000.0, 1.0e9).getNumSamples(), 0);
}

TEST (EncodeFloatWav, ReadsBackBitExactAsIeeeFloat)
{
    for (const int channels : { 1, 2 })
    {
        auto buffer = sine (channels, 2049, 1234.5, 44100.0);
        buffer.setSample (0, 7, 1.75f); // floats above full scale survive
        const auto text = encodeFloatWavBase64 (buffer, 44100.0);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (decodeBase64Strict (text, bytes));
        // The writer may put other chunks before "fmt ".
        const char* tag = "fmt ";
        const auto* at = std::search (bytes.begin(), bytes.end(), tag, tag + 4);
        ASSERT_NE (at, bytes.end());
        const auto fmt = (size_t) (at - bytes.begin());
        EXPECT_EQ ((uint8_t) bytes[fmt + 8], 3u) << "format tag 3: IEEE float";
        EXPECT_EQ ((uint8_t) bytes[fmt + 22], 32u);

        juce::AudioBuffer<float> decoded;
        double rate = 0.0;
        ASSERT_TRUE (decodeWavBase64 (text, decoded, rate));
        EXPECT_EQ (rate, 44100.0);
        ASSERT_EQ (decoded.getNumChannels(), channels);
        ASSERT_EQ (decoded.getNumSamples(), 2049);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 2049; ++i)
                ASSERT_EQ (decoded.getSample (c, i), buffer.getSample (c, i));
    }
}
