/*
 * Checks what the processor's direct output plays when an audio device calls it while the host is
 * not running blocks. The callback stays silent as long as lastBlockMs is recent, so the tests
 * move that time into the past to make the host look stale. They also set directRate by hand,
 * because no real device starts. Previews, playing flags and counters belong to the processor and
 * carry over from one callback to the next.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tamberlo::test;

namespace
{
// Plays the part of the device: no inputs, two outputs. Channel 0 starts at 9.0, so a callback
// that added to the buffer or left it untouched would show in the samples.
juce::AudioBuffer<float> callDirectOut (SablewickProcessor& p, int samples)
{
    juce::AudioBuffer<float> out (2, samples);
    juce::FloatVectorOperations::fill (out.getWritePointer (0), 9.0f, samples); // must be cleared
    out.clear (1, 0, samples);
    const juce::AudioIODeviceCallbackContext context{};
    p.directOut.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, samples, context);
    return out;
}
} // namespace

TEST (DirectOut, SilentWhileTheHostIsFreshAndRendersOnceItIsStale)
{
    auto p = makeProcessor();
    p->directRate = 48000.0;
    p->setPreviewMain (constantBuffer (2, 48000, 0.5f), 48000.0, 0.0);
    p->previewPlay (0.0);
    runBlock (*p, 512); // the host just ran a block

    auto out = callDirectOut (*p, 256);
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);

    // Moves the block run above 300 ms into the past, which is enough for the host to count as
    // stale.
    p->lastBlockMs = SablewickProcessor::nowMs() - 300.0;
    out = callDirectOut (*p, 256);
    EXPECT_NEAR (out.getSample (0, 0), 0.5f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (1, 255), 0.5f, 1.0e-6f);
}

TEST (DirectOut, EndsTheShotOnceAndNeverStartsAnArmedLoop)
{
    auto p = makeProcessor();
    p->directRate = 48000.0;
    p->setPreviewShot (constantBuffer (1, 300, 0.5f), 48000.0);
    p->setPreviewMain (constantBuffer (2, 4800, 0.25f), 48000.0, 0.0);
    p->previewArm (0.0);
    p->previewShotStart (0.0);
    p->lastBlockMs = SablewickProcessor::nowMs() - 1000.0;

    auto out = callDirectOut (*p, 512);
    EXPECT_NEAR (out.getSample (0, 0), 0.5f, 1.0e-6f);
    // The shot has 300 samples, so sample 400 of the same callback lies past its end. Zero there
    // also shows that the armed loop, whose samples are 0.25, did not follow the shot.
    EXPECT_EQ (out.getSample (0, 400), 0.0f);
    // A second callback after the end must not count it again, so shotEndedCount stays at 1.
    callDirectOut (*p, 512);
    EXPECT_EQ (p->shotEndedCount.load(), 1);
    EXPECT_EQ (p->shotPlaying.load(), 0);
    EXPECT_EQ (p->armed.load(), 1) << "an armed preview waits for the host";
    out = callDirectOut (*p, 512);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
}

TEST (DirectOut, TakesTheDeviceRateWhenItStarts)
{
    auto p = makeProcessor();
    // A null device has no rate to give, so 0.0 is expected.
    p->directOut.audioDeviceAboutToStart (nullptr);
    EXPECT_EQ (p->directRate.load(), 0.0);
}

TEST (DirectOut, RendersWithDenormalsFlushedToZero)
{
    // Denormal arithmetic is many times slower on most processors; the device thread renders
    // with them flushed, as processBlock does.
    auto p = makeProcessor();
    p->directRate = 48000.0;
    // 1.0e-40 is below the smallest normal float, about 1.18e-38, so the samples are stored as
    // denormals.
    p->setPreviewMain (constantBuffer (2, 4800, 1.0e-40f), 48000.0, 0.0);
    p->previewPlay (0.0);
    p->lastBlockMs = SablewickProcessor::nowMs() - 1000.0;
    const auto out = callDirectOut (*p, 64);
    EXPECT_EQ (out.getSample (0, 10), 0.0f) << "a denormal sample read as zero";
    // Shows that the preview was running, so the zero above does not come from a stopped player.
    EXPECT_EQ (p->mainPlaying.load(), 1);
}
