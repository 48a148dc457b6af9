/*
 * Runs the processor block by block on the test's own thread and checks both its output and the
 * atomics it publishes. Previews are constant buffers, so a sample's level tells whether the loop,
 * the live input or neither is heard. Commands such as play, arm, stop and duck are given between
 * blocks, and their effect on the sound is read from the next runBlock. Where the host's transport
 * matters, a play head on the stack supplies it; the processor keeps a plain pointer to it, so
 * each test detaches it before it goes out of scope.
 */
#include "TestSupport.h"
#include "codec/WavBridgeCodec.h"

#include <gtest/gtest.h>

using namespace tamberlo;
using namespace tamberlo::test;

namespace
{
juce::AudioBuffer<float> onesBuffer (int channels, int samples) { return constantBuffer (channels, samples, 1.0f); }

/// Index of the first sample above `threshold` in channel 0, or −1.
int firstSound (const juce::AudioBuffer<float>& buffer, float threshold = 0.5f)
{
    // The comparison is strict and uses the absolute value, so a buffer of ones is found with the
    // default threshold and a silent one gives −1.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > threshold)
            return i;
    return -1;
}
} // namespace

TEST (Processor, ReportsItsIdentityAndAcceptsMatchingMonoOrStereoLayouts)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getName(), "Tamberlo");
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_FALSE (p->isMidiEffect());
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getProgramName (0), "");
    EXPECT_TRUE (p->hasEditor());

    using Set = juce::AudioChannelSet;
    const struct
    {
        Set in, out;
        bool ok;
    } layouts[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
    };
    // One bus each way per case. Input and output must match, so a disabled input is refused even
    // with a stereo output, and so is a matching pair wider than stereo.
    for (const auto& l : layouts)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (l.in);
        buses.outputBuses.add (l.out);
        EXPECT_EQ (p->checkBusesLayoutSupported (buses), l.ok)
            << l.in.getDescription() << " → " << l.out.getDescription();
    }
}

TEST (Processor, ArmedLoopLandsOnTheHostsNextBarLine)
{
    // 120 bpm 4/4 at 48 kHz with the host at quarter note 3.5: the bar line is 12,000 samples away.
    auto p = makeProcessor();
    p->setPreviewMain (onesBuffer (2, 48000), 48000.0, 0.0);
    FakePlayHead head;
    head.playing = true;
    head.bpm = 120.0;
    head.signature = juce::AudioPlayHead::TimeSignature{ 4, 4 };
    p->setPlayHead (&head);
    p->previewArm (0.0);

    int firstSoundAt = -1;
    // Thirty blocks cover 15,360 samples, enough to pass the bar line, which falls in block 23 at
    // offset 224 (23 × 512 + 224 = 12,000).
    for (int block = 0; block < 30 && firstSoundAt < 0; ++block)
    {
        // A quarter note at 120 bpm is 24,000 samples at 48 kHz. The fake head does not move by
        // itself, so the test advances it by one block's share each time.
        head.ppq = 3.5 + block * 512 / 24000.0;
        const auto out = runBlock (*p, 512);
        if (const int at = firstSound (out); at >= 0)
            firstSoundAt = block * 512 + at;
        else
            EXPECT_EQ (p->armed.load(), 1);
    }
    EXPECT_NEAR (firstSoundAt, 12000, 1);     // trunc of the remaining distance may land one sample early
    EXPECT_EQ (p->armedStartCount.load(), 1); // the state push's news that the arm dropped in
    EXPECT_EQ (p->armed.load(), 0);
    EXPECT_EQ (p->mainPlaying.load(), 1);
    p->setPlayHead (nullptr);
}

TEST (Processor, ArmedLoopLandsOnTheBarLineWhenTheHostReportsItsPositionOnlyOnChange)
{
    // An LV2 host reports the rolling transport once (quarter note 3 at 120 bpm, 48 kHz) and then
    // nothing until it changes: the wrapper's play head gives no position for the later blocks.
    // Armed two blocks later, the loop still lands on the bar line 24,000 samples after the report.
    auto p = makeProcessor();
    p->setPreviewMain (onesBuffer (2, 48000), 48000.0, 0.0);
    FakePlayHead head;
    head.playing = true;
    head.bpm = 120.0;
    head.ppq = 3.0;
    head.signature = juce::AudioPlayHead::TimeSignature{ 4, 4 };
    p->setPlayHead (&head);

    int firstSoundAt = -1;
    for (int block = 0; block < 60 && firstSoundAt < 0; ++block)
    {
        // From block 1 on the head gives no position, so the processor has to carry the reported
        // one forward by the samples it has rendered. The bar line at quarter note 4 then falls in
        // block 46, at offset 448.
        head.hasPosition = block == 0;
        if (block == 2)
            p->previewArm (0.0);
        const auto out = runBlock (*p, 512);
        // A missing position must not be read as a stopped host, or the armed loop would start at
        // once instead of waiting for the bar line.
        EXPECT_EQ (p->hostPlaying.load(), 1) << "block " << block;
        if (const int at = firstSound (out); at >= 0)
            firstSoundAt = block * 512 + at;
    }
    EXPECT_NEAR (firstSoundAt, 24000, 1);

    // The host's next report (a stop) ends the carried position.
    head.hasPosition = true;
    // The stop is reported for one block and then withheld again. The second block shows that the
    // stopped state is carried too, and that the earlier rolling position does not come back.
    head.playing = false;
    runBlock (*p, 512);
    head.hasPosition = false;
    runBlock (*p, 512);
    EXPECT_EQ (p->hostPlaying.load(), 0);
    p->setPlayHead (nullptr);
}

TEST (Processor, ArmingStartsAtOnceWhenTheHostCannotPlaceABarLine)
{
    FakePlayHead stopped;
    stopped.playing = false;
    stopped.bpm = 120.0;
    stopped.ppq = 3.5;

    // With no play head or a stopped one there is no bar line to wait for, so waiting would leave
    // the loop armed without end.
    for (auto* head : { (juce::AudioPlayHead*) nullptr, (juce::AudioPlayHead*) &stopped })
    {
        auto p = makeProcessor();
        p->setPreviewMain (onesBuffer (2, 4800), 48000.0, 0.0);
        p->setPlayHead (head);
        // A negative start position is accepted and does not delay the sound: the first sample of
        // the block is already audible.
        p->previewArm (-3.0);
        const auto out = runBlock (*p, 256);
        EXPECT_EQ (firstSound (out), 0);
        EXPECT_EQ (p->armed.load(), 0);
        EXPECT_EQ (p->hostPlaying.load(), 0);
        p->setPlayHead (nullptr);
    }
}

TEST (Processor, StandaloneNeverPassesTheLiveInputAndStartsArmedLoopsAtOnce)
{
    auto p = makeProcessor (48000.0, 512, juce::AudioProcessor::wrapperType_Standalone);
    // The input is at 0.7, yet the output is silent while nothing plays.
    auto out = runBlock (*p, 512, 0.7f);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);

    p->setPreviewMain (constantBuffer (2, 4800, 0.25f), 48000.0, 0.0);
    p->previewArm (0.0);
    // An output of 0.25 rather than 0.95 shows that the input is not mixed under the loop either.
    // The arm starts in this block although no play head was set.
    out = runBlock (*p, 512, 0.7f);
    EXPECT_NEAR (out.getSample (0, 0), 0.25f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (1, 511), 0.25f, 1.0e-6f);
}

TEST (Processor, GainIsClampedAndRampsAcrossOneBlock)
{
    const struct
    {
        double requested;
        // Requests are held between 0 and 4, and NaN gives 1, the gain a new processor starts
        // with.
        float applied;
    } cases[] = { { 10.0, 4.0f }, { -1.0, 0.0f }, { 0.5, 0.5f }, { std::nan (""), 1.0f } };

    for (const auto& c : cases)
    {
        // The gain outlives a block, so each case needs a new processor to ramp from 1.
        auto p = makeProcessor();
        p->setPreviewMain (onesBuffer (1, 48000), 48000.0, 0.0);
        p->previewGain (c.requested);
        p->previewPlay (0.0);
        const auto first = runBlock (*p, 512);
        EXPECT_NEAR (first.getSample (0, 0), 1.0f, 1.0e-6f) << "the ramp starts from the previous gain";
        // Sample 256 of 512 is halfway along the ramp: for a request of 10, 1 + 0.5 × (4 − 1) =
        // 2.5.
        EXPECT_NEAR (first.getSample (0, 256), 1.0f + 0.5f * (c.applied - 1.0f), 1.0e-5f);
        const auto second = runBlock (*p, 512);
        EXPECT_NEAR (second.getSample (0, 0), c.applied, 1.0e-6f);
        EXPECT_NEAR (second.getSample (1, 511), c.applied, 1.0e-6f);
    }
}

TEST (Processor, DuckingFadesTheTrackWithinOneBlockAndRecovers)
{
    auto p = makeProcessor();
    // The silent loop counts as playing but adds nothing, so the output is the track's input times
    // the duck gain.
    p->setPreviewMain (constantBuffer (2, 48000, 0.0f), 48000.0, 0.0); // a silent preview
    p->previewDuck (true);

    auto out = runBlock (*p, 512, 1.0f);
    EXPECT_EQ (out.getSample (0, 511), 1.0f) << "nothing plays yet";

    p->previewPlay (0.0);
    out = runBlock (*p, 512, 1.0f);
    EXPECT_EQ (out.getSample (0, 0), 1.0f);
    EXPECT_NEAR (out.getSample (0, 256), 0.5f, 1.0e-6f);
    // The fade at sample i is 1 − i / 512, which leaves 1/512 ≈ 0.002 at the last sample. Zero
    // itself is reached at the start of the next block.
    EXPECT_LT (out.getSample (0, 511), 0.003f);
    out = runBlock (*p, 512, 1.0f);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);

    p->previewStop();
    out = runBlock (*p, 512, 1.0f);
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    // Ducking is still switched on; the stop alone brings the track back, over one block and up to
    // 511/512 ≈ 0.998 at its last sample.
    EXPECT_GT (out.getSample (0, 511), 0.99f);
    out = runBlock (*p, 512, 1.0f);
    EXPECT_EQ (out.getSample (1, 0), 1.0f);
}

TEST (Processor, StopLeavesPositionsAndTheEndedCountAlone)
{
    auto p = makeProcessor();
    p->setPreviewMain (onesBuffer (2, 48000), 48000.0, 0.0);
    p->setPreviewShot (onesBuffer (2, 48000), 48000.0);
    p->previewPlay (0.1);
    p->previewShotStart (0.2);
    runBlock (*p, 480);
    const double mainPos = p->mainPosSec.load(), shotPos = p->shotPosSec.load();
    // 480 samples at 48 kHz are 10 ms, so the loop moves from 0.1 s to 0.11 s.
    EXPECT_NEAR (mainPos, 0.11, 1.0e-9);

    p->previewStop();
    // A block is run after the stop to show that the voices no longer advance. The ended count
    // stays at 0 because it stands for shots that ran out, not for ones that were stopped.
    runBlock (*p, 480);
    EXPECT_EQ (p->mainPosSec.load(), mainPos);
    EXPECT_EQ (p->shotPosSec.load(), shotPos);
    EXPECT_EQ (p->shotEndedCount.load(), 0);
    EXPECT_EQ (p->mainPlaying.load() + p->shotPlaying.load() + p->armed.load(), 0);
}

TEST (Processor, ShotFromBeyondItsEndIsSilentAndCountedOnce)
{
    auto p = makeProcessor();
    p->setPreviewShot (onesBuffer (2, 4800), 48000.0);
    p->previewShotStart (5.0);
    const auto out = runBlock (*p, 512);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    // The first block already finds the end, as the shot lasts 0.1 s. A second one shows that an
    // ended voice is not counted again.
    runBlock (*p, 512);
    EXPECT_EQ (p->shotEndedCount.load(), 1);
    EXPECT_EQ (p->shotPlaying.load(), 0);
}

TEST (Processor, ReplacingThePlayingLoopKeepsItsPosition)
{
    auto p = makeProcessor();
    p->setPreviewMain (onesBuffer (2, 48000), 48000.0, 0.0);
    p->previewPlay (0.0);
    for (int i = 0; i < 50; ++i)
        runBlock (*p, 480); // 0.5 s
    EXPECT_NEAR (p->mainPosSec.load(), 0.5, 1.0e-9);

    // The position is kept in seconds, so it holds across the change of sample rate, and the voice
    // plays on without a new play command.
    p->setPreviewMain (onesBuffer (2, 96000), 96000.0, 0.2);
    runBlock (*p, 480);
    EXPECT_NEAR (p->mainPosSec.load(), 0.1 + 0.01, 1.0e-6); // 0.5 mod 0.2, then one block
    EXPECT_EQ (p->mainPlaying.load(), 1);
}

TEST (Processor, PrepareToPlayLeavesVoicesAlone)
{
    auto p = makeProcessor();
    p->setPreviewMain (onesBuffer (2, 48000), 48000.0, 0.0);
    p->previewPlay (0.25);
    // The rate and block size change while the loop plays. The voice must stay on, and its first
    // sample at full level shows that the gain does not fade in again.
    p->prepareToPlay (44100.0, 256);
    EXPECT_EQ (p->mainPlaying.load(), 1);
    EXPECT_EQ (p->getCurrentRate(), 44100.0);
    const auto out = runBlock (*p, 256);
    EXPECT_NEAR (out.getSample (0, 0), 1.0f, 1.0e-6f);
}
