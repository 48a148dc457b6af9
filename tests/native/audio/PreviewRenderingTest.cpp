/*
 * Calls renderSlot on hand-built preview slots and checks the samples it writes, the position it
 * leaves and the end signal it returns. Most slots hold a ramp, so an output value names the
 * source position it was read from. The position is an atomic in seconds that the call both reads
 * and advances, so tests that reuse it either continue from the last block or store 0 first. The
 * last two arguments are the gains at the start and the end of the block, both 1 where gain is not
 * the subject.
 */
#include "audio/PreviewSlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tamberlo;

namespace
{
/// A slot whose sample i holds i (per channel: i + 1000 × c), so positions can be read off the output.
PreviewSlot rampSlot (int samples, double rate, int channels = 1, double loopEndSec = 0.0)
{
    PreviewSlot slot;
    slot.buffer.setSize (channels, samples);
    // The channel offset tells channels apart as long as the ramp stays under 1000 samples; the
    // multi-channel slot here has 16. Whole numbers of this size are exact in a float.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            slot.buffer.setSample (c, i, (float) i + 1000.0f * (float) c);
    slot.sampleRate = rate;
    slot.loopEndSec = loopEndSec;
    return slot;
}

juce::AudioBuffer<float> silence (int channels, int samples)
{
    juce::AudioBuffer<float> out (channels, samples);
    // The buffer's constructor leaves its samples uninitialised, and several tests expect zeros
    // where the render has nothing to play.
    out.clear();
    return out;
}
} // namespace

TEST (RenderSlot, LoopWrapsAtAFractionalEnd)
{
    // 10.5 samples of loop at 1 kHz; output at the same rate: positions 0..9, then the wrap.
    auto slot = rampSlot (20, 1000.0, 1, 0.0105);
    std::atomic<double> pos{ 0.0 };
    auto out = silence (1, 14);
    EXPECT_FALSE (renderSlot (slot, true, pos, out, 1000.0, 1.0f, 1.0f));

    // Position 10 is still before the end at 10.5 and sounds. The next one, 11, wraps to 11 − 10.5
    // = 0.5, halfway between samples 0 and 1. The fraction must survive the wrap, or the loop
    // would drift in time.
    const float expected[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0.5f, 1.5f, 2.5f };
    for (int j = 0; j < 14; ++j)
        EXPECT_NEAR (out.getSample (0, j), expected[j], 1.0e-4f) << "sample " << j;
    EXPECT_NEAR (pos.load(), 3.5 / 1000.0, 1.0e-9);
}

TEST (RenderSlot, LoopEndBeyondTheBufferOrZeroLoopsTheWholeBuffer)
{
    // The buffer lasts 8 ms, so an end at 5 s lies far past it. Both values loop at sample 8, and
    // outputs 8 and 9 read samples 0 and 1 again.
    for (const double loopEnd : { 0.0, 5.0 })
    {
        auto slot = rampSlot (8, 1000.0, 1, loopEnd);
        std::atomic<double> pos{ 0.0 };
        auto out = silence (1, 10);
        renderSlot (slot, true, pos, out, 1000.0, 1.0f, 1.0f);
        const float expected[] = { 0, 1, 2, 3, 4, 5, 6, 7, 0, 1 };
        for (int j = 0; j < 10; ++j)
            EXPECT_NEAR (out.getSample (0, j), expected[j], 1.0e-4f) << "loop end " << loopEnd << ", sample " << j;
    }
}

TEST (RenderSlot, ReplacementBufferKeepsTheTimePositionAndWrapsModuloAShorterLoop)
{
    std::atomic<double> pos{ 0.0 };
    auto longSlot = rampSlot (1000, 1000.0);
    auto out = silence (1, 600);
    renderSlot (longSlot, true, pos, out, 1000.0, 1.0f, 1.0f);
    EXPECT_NEAR (pos.load(), 0.6, 1.0e-9);

    // A 2 kHz replacement 0.25 s long: 0.6 s continues at 0.6 mod 0.25 = 0.1 s, sample 200.
    auto shortSlot = rampSlot (500, 2000.0);
    // One sample is enough: it is read at the starting position, before any advance.
    auto next = silence (1, 1);
    renderSlot (shortSlot, true, pos, next, 2000.0, 1.0f, 1.0f);
    EXPECT_NEAR (next.getSample (0, 0), 200.0f, 1.0e-3f);
}

TEST (RenderSlot, OneShotEndIsReportedByTheNextCallWhenTheBlockFills)
{
    auto slot = rampSlot (5, 1000.0); // positions 0..3 sound (p < E − 1 = 4)
    std::atomic<double> pos{ 0.0 };

    // Four samples use up positions 0 to 3 and fill the block, so the call returns false although
    // nothing is left to play. The next call starts at position 4, writes nothing and returns
    // true; a caller has to make that extra call to learn of the end.
    auto exact = silence (1, 4);
    EXPECT_FALSE (renderSlot (slot, false, pos, exact, 1000.0, 1.0f, 1.0f));
    auto after = silence (1, 4);
    EXPECT_TRUE (renderSlot (slot, false, pos, after, 1000.0, 1.0f, 1.0f));
    EXPECT_EQ (after.getMagnitude (0, 4), 0.0f);

    pos = 0.0;
    // With room for six samples, position 4 is reached inside the block, so the same call reports
    // the end and leaves the rest silent.
    auto longer = silence (1, 6);
    EXPECT_TRUE (renderSlot (slot, false, pos, longer, 1000.0, 1.0f, 1.0f));
    EXPECT_NEAR (longer.getSample (0, 3), 3.0f, 1.0e-5f);
    EXPECT_EQ (longer.getSample (0, 4), 0.0f);
}

TEST (RenderSlot, OneShotStartingBeyondItsEndEndsAtOnce)
{
    auto slot = rampSlot (100, 1000.0);
    // The slot lasts 0.1 s. A loop would wrap a position of 5 s, but a one-shot must treat it as
    // past the end.
    std::atomic<double> pos{ 5.0 };
    auto out = silence (2, 64);
    EXPECT_TRUE (renderSlot (slot, false, pos, out, 1000.0, 1.0f, 1.0f));
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
}

TEST (RenderSlot, UnusableSlotsAreSilentAndOnlyOneShotsEnd)
{
    PreviewSlot empty;
    auto tiny = rampSlot (1, 48000.0);
    auto noRate = rampSlot (100, 0.0);
    // No samples, a single sample and a rate of zero. A one-shot reports its end so that its voice
    // can be released, while a loop returns false and stays on; neither moves the position.
    for (const auto* slot : { &empty, &tiny, &noRate })
    {
        std::atomic<double> pos{ 0.25 };
        auto out = silence (2, 16);
        EXPECT_FALSE (renderSlot (*slot, true, pos, out, 48000.0, 1.0f, 1.0f));
        EXPECT_TRUE (renderSlot (*slot, false, pos, out, 48000.0, 1.0f, 1.0f));
        EXPECT_EQ (out.getMagnitude (0, 16), 0.0f);
        EXPECT_EQ (pos.load(), 0.25);
    }
    // A usable slot with an output rate of zero ends a one-shot in the same way.
    auto slot = rampSlot (100, 48000.0);
    std::atomic<double> pos{ 0.0 };
    auto out = silence (2, 16);
    EXPECT_TRUE (renderSlot (slot, false, pos, out, 0.0, 1.0f, 1.0f));
}

TEST (RenderSlot, ResamplesAFortyEightKilohertzBufferForAFortyFourKilohertzHost)
{
    // One second of a 48 kHz ramp plays for 44,100 output samples at 44.1 kHz.
    auto slot = rampSlot (48000, 48000.0);
    std::atomic<double> pos{ 0.0 };
    auto out = silence (1, 44100);
    renderSlot (slot, false, pos, out, 44100.0, 1.0f, 1.0f);
    // The last output reads position 44099 × 48000 / 44100 ≈ 47998.91, just below the one-shot
    // limit of 47999, so the whole block sounds.
    EXPECT_NEAR (out.getSample (0, 44099), 44099.0f * 48000.0f / 44100.0f, 0.05f);
    EXPECT_NEAR (out.getSample (0, 441), 480.0f, 1.0e-3f); // 10 ms in both
    EXPECT_NEAR (pos.load(), 1.0, 1.0e-6);
}

TEST (RenderSlot, MapsChannelsAndSkipsNonFiniteSamples)
{
    auto mono = rampSlot (16, 1000.0, 1);
    std::atomic<double> pos{ 0.0 };
    auto stereo = silence (2, 8);
    renderSlot (mono, true, pos, stereo, 1000.0, 1.0f, 1.0f);
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (stereo.getSample (0, j), stereo.getSample (1, j));

    // Source channels 0 and 1 go to the two outputs. The third is dropped: mixing it in would add
    // 2002 at sample 2.
    auto three = rampSlot (16, 1000.0, 3);
    pos = 0.0;
    auto out = silence (2, 4);
    renderSlot (three, true, pos, out, 1000.0, 1.0f, 1.0f);
    EXPECT_NEAR (out.getSample (0, 2), 2.0f, 1.0e-4f);
    EXPECT_NEAR (out.getSample (1, 2), 1002.0f, 1.0e-4f);

    auto broken = rampSlot (16, 1000.0, 1);
    broken.buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    broken.buffer.setSample (0, 5, std::numeric_limits<float>::infinity());
    pos = 0.0;
    auto clean = silence (1, 8);
    renderSlot (broken, true, pos, clean, 1000.0, 1.0f, 1.0f);
    for (int j = 0; j < 8; ++j)
        EXPECT_TRUE (std::isfinite (clean.getSample (0, j))) << "sample " << j;
    EXPECT_EQ (clean.getSample (0, 3), 0.0f);
    // A bad sample must not spoil its neighbours: 0 × infinity is NaN, so even a zero
    // interpolation weight could spread it. Sample 6 is back on the ramp.
    EXPECT_NEAR (clean.getSample (0, 6), 6.0f, 1.0e-4f);
}

TEST (RenderSlot, RampsTheGainAcrossTheBlock)
{
    // With a source of ones, the output is the gain itself.
    PreviewSlot ones;
    ones.buffer.setSize (1, 64);
    ones.buffer.clear();
    juce::FloatVectorOperations::fill (ones.buffer.getWritePointer (0), 1.0f, 64);
    ones.sampleRate = 1000.0;
    std::atomic<double> pos{ 0.0 };
    auto out = silence (1, 4);
    renderSlot (ones, true, pos, out, 1000.0, 0.0f, 2.0f);
    // The gain at sample j is 2 × j / 4. The end gain of 2 is not reached inside the block, so a
    // following block that starts at 2 continues the ramp without a repeated step.
    const float expected[] = { 0.0f, 0.5f, 1.0f, 1.5f };
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR (out.getSample (0, j), expected[j], 1.0e-6f);
}
