/*
 * Checks the recorder that keeps up to sixty seconds of the processor's input. allocate sizes the
 * store, start begins a take, and record appends blocks on the audio thread and keeps one peak per
 * 1024 samples; other threads read the result through samplesRecorded, copyTake and peakOverview.
 * Some tests drive it through the processor, where processBlock records and captureWav packs the
 * take as a WAV, and others call it directly. The last two run real threads against each other,
 * since restarts, readers and a re-made store may all meet a running block.
 */
#include "TestSupport.h"
#include "codec/WavBridgeCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace tamberlo;
using namespace tamberlo::test;

TEST (InputCapture, SizesTheStoreForSixtySeconds)
{
    InputCapture capture;
    capture.allocate (48000.0, 2);
    // 60 s * 48000 Hz = 2880000 samples. Divided by 1024 that is 2812.5, so a full take starts
    // 2813 peak blocks, and the store has room for one more.
    EXPECT_EQ (capture.capacity(), 2880000u);
    EXPECT_EQ (capture.numPeaks(), 2814u);
    EXPECT_EQ (capture.numChannels(), 2);

    capture.allocate (44100.0, 0);
    EXPECT_EQ (capture.numChannels(), 1) << "no input channels still keep one capture channel";
}

TEST (InputCapture, StopsByItselfInTheBlockThatReachesCapacity)
{
    auto p = makeProcessor (8000.0, 4096); // 480,000 samples of capacity
    p->startCapture();
    const auto& capture = p->getCapture();
    int blocks = 0;
    // The limit of 1000 blocks keeps a capture that never stops from hanging the test.
    while (capture.isCapturing() && blocks < 1000)
    {
        runBlock (*p, 4096, 0.1f);
        ++blocks;
    }
    // 117 blocks give 479232 samples, so just 768 of the 118th block's 4096 still fit. The rest is
    // dropped, and the count ends at the capacity exactly.
    EXPECT_EQ (blocks, 118); // ceil (480000 / 4096)
    EXPECT_EQ (capture.samplesRecorded(), 480000u);
    EXPECT_NEAR (capture.seconds(), 60.0, 1.0e-9);
}

TEST (InputCapture, TakeIsServedAsASixteenBitWavOfTheRecordedFrames)
{
    auto p = makeProcessor (44100.0, 441);
    EXPECT_TRUE (p->captureWav().isEmpty()) << "no take gives no resource";

    p->startCapture();
    for (int i = 0; i < 250; ++i) // 2.5 s
        runBlock (*p, 441, 0.5f);
    p->stopCapture();
    runBlock (*p, 441, 0.9f); // not recorded after the stop

    EXPECT_NEAR (p->getCapture().seconds(), 2.5, 1.0e-9);
    const auto wav = p->captureWav();
    // 250 blocks of 441 samples make 110250 frames. The WAV is a 44-byte header plus two channels
    // of two bytes per frame, 441044 bytes in all; the block run after the stop would make it
    // longer.
    ASSERT_EQ (wav.getSize(), 44u + 110250u * 2u * 2u);
    juce::AudioBuffer<float> decoded;
    double rate = 0.0;
    ASSERT_TRUE (decodeWavBase64 (juce::Base64::toBase64 (wav.getData(), wav.getSize()), decoded, rate));
    EXPECT_EQ (decoded.getNumSamples(), 110250);
    EXPECT_EQ (decoded.getNumChannels(), 2);
    EXPECT_EQ (rate, 44100.0);
    // One step of a 16-bit sample is about 3.1e-5, so rounding stays inside this tolerance.
    EXPECT_NEAR (decoded.getSample (1, 110249), 0.5f, 1.0e-4f);
}

TEST (InputCapture, RecordsTheInputBeforeStandaloneSilencing)
{
    auto p = makeProcessor (48000.0, 512, juce::AudioProcessor::wrapperType_Standalone, juce::AudioChannelSet::mono());
    p->startCapture();
    // processBlock takes its input and leaves its output in the same buffer. The output is silent
    // here, so the 0.3 found in the take must have been copied before the buffer was cleared.
    const auto out = runBlock (*p, 512, 0.3f, 1);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (p->getCapture().numChannels(), 1);
    const auto take = p->getCapture().copyTake();
    ASSERT_EQ (take.size(), 1u);
    EXPECT_EQ (take[0].size(), 512u);
    EXPECT_FLOAT_EQ (take[0][100], 0.3f);
}

TEST (InputCapture, PeakOverviewHasOneValuePerStartedPeakBlockUpTo160)
{
    auto p = makeProcessor (48000.0, 480);
    p->startCapture();
    for (int i = 0; i < 10; ++i) // 0.1 s = 4800 samples
        runBlock (*p, 480, i == 9 ? -0.8f : 0.2f);
    const auto overview = p->getCapture().peakOverview();
    // 4800 / 1024 is 4.69, so five peak blocks were started. The fifth covers samples 4096 to
    // 4799, where both 0.2 and -0.8 occur; its peak is the largest absolute value, 0.8.
    ASSERT_EQ (overview.size(), 5u); // 4800 div 1024 + 1
    EXPECT_FLOAT_EQ (overview[0], 0.2f);
    EXPECT_FLOAT_EQ (overview[4], 0.8f);

    InputCapture tiny;
    tiny.allocate (48000.0, 1);
    tiny.start();
    tiny.record (constantBuffer (1, 100, 0.5f));
    EXPECT_EQ (tiny.peakOverview().size(), 1u) << "a take under 1024 samples";

    InputCapture longTake;
    longTake.allocate (48000.0, 1);
    longTake.start();
    // 600 blocks of 4800 samples fill the store of 2880000 exactly. Their 2813 peaks are reduced
    // to the limit of 160 values.
    for (int i = 0; i < 600; ++i)
        longTake.record (constantBuffer (1, 4800, 0.1f * (float) (i % 7)));
    EXPECT_EQ (longTake.peakOverview().size(), 160u);
}

TEST (InputCapture, StartClearsPeaksAndRestartsTheTake)
{
    auto p = makeProcessor (48000.0, 2048);
    p->startCapture();
    runBlock (*p, 2048, 0.9f);
    p->startCapture();
    // The count reads 0 as soon as the restart is asked for, before another block has run.
    EXPECT_EQ (p->getCapture().samplesRecorded(), 0u);
    runBlock (*p, 512, 0.1f);
    const auto overview = p->getCapture().peakOverview();
    ASSERT_EQ (overview.size(), 1u);
    // The first take left a peak of 0.9 in this place. Since peaks are maxima, 0.1 can be read
    // only if the restart cleared the old value.
    EXPECT_FLOAT_EQ (overview[0], 0.1f);
}

TEST (InputCapture, PrepareToPlayEndsAndDiscardsATake)
{
    auto p = makeProcessor (48000.0, 512);
    p->startCapture();
    runBlock (*p, 512, 0.5f);
    // Preparing again with another rate drops the take recorded at 48000 Hz, so captureWav has
    // nothing to serve.
    p->prepareToPlay (44100.0, 512);
    EXPECT_FALSE (p->getCapture().isCapturing());
    EXPECT_EQ (p->getCapture().samplesRecorded(), 0u);
    EXPECT_TRUE (p->captureWav().isEmpty());
}

TEST (InputCapture, ARestartIsAppliedByTheAudioThreadAtItsNextBlock)
{
    // The audio thread records 4096-sample blocks without pause while the message thread
    // restarts the take. A restart that lands inside a block must not let that block write its
    // advanced position back over the restart: right after a restart the take holds at most the
    // blocks recorded since.
    constexpr int blockSize = 4096;
    InputCapture capture;
    capture.allocate (48000.0, 2);
    capture.start();

    std::atomic<bool> done{ false };
    std::atomic<int> blocksDone{ 0 };
    std::thread audio (
        [&]
        {
            const auto block = constantBuffer (2, blockSize, 0.5f);
            while (! done)
            {
                capture.record (block);
                ++blocksDone;
            }
        });

    const auto waitForBlocks = [&blocksDone] (int target)
    {
        while (blocksDone.load() < target)
            std::this_thread::yield();
    };
    int overwritten = 0;
    for (int round = 0; round < 300; ++round)
    {
        waitForBlocks (blocksDone.load() + 8); // let the take grow well past one block
        // Read before the restart, so that a block finishing between the two lines raises the
        // allowed amount instead of causing a false failure.
        const int before = blocksDone.load();
        capture.start();
        for (int look = 0; look < 3; ++look)
        {
            // The sample count is read before the block count: blocks finished in between can then
            // only widen the bound. With no block finished since the restart the bound is 4096
            // samples, while a lost restart would leave the old take of at least eight blocks,
            // 32768 samples.
            const auto recorded = capture.samplesRecorded();
            // Blocks finished since the restart, and one more whose count is not yet raised.
            const int since = blocksDone.load() - before + 1;
            overwritten += recorded > (size_t) since * blockSize ? 1 : 0;
            waitForBlocks (before + look + 1);
        }
    }
    done = true;
    audio.join();
    EXPECT_EQ (overwritten, 0) << "a restart was overwritten by the block running when it came";
}

// Three threads share one capture: one records without pause, one keeps re-making the store with
// changing rates and channel counts, and this one restarts and reads. The host thread ends the
// test by setting `done` after its 150 rounds, which lets the other two loops finish before the
// joins.
TEST (InputCapture, ReMakingTheStoreIsSafeAgainstReadersAndARunningBlock)
{
    // prepareToPlay may come while the editor builds "capture.wav" or the state push, and a
    // host may even call it with a block still running. Takes read at any moment hold only
    // recorded samples, in channels of one length, never past the store.
    InputCapture capture;
    capture.allocate (8000.0, 2);

    std::atomic<bool> done{ false };
    std::thread audio (
        [&]
        {
            const auto block = constantBuffer (2, 256, 0.25f);
            while (! done)
                capture.record (block);
        });
    std::thread host (
        [&]
        {
            for (int i = 0; i < 150 && ! done; ++i)
            {
                capture.allocate (i % 2 == 0 ? 4000.0 : 8000.0, i % 3 == 0 ? 1 : 2);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
            done = true;
        });

    int takesRead = 0, badTakes = 0;
    while (! done)
    {
        // Nothing else here starts a take, so without this call the recorded blocks would not be
        // kept and takesRead would stay 0.
        capture.start();
        const auto take = capture.copyTake();
        const auto overview = capture.peakOverview();
        for (const auto& channel : take)
        {
            // The larger store is 60 s * 8000 Hz = 480000 samples. Every recorded sample is 0.25,
            // so any other value would come from memory that was not written by the current take.
            const bool bad = channel.size() != take.front().size() || channel.size() > 480000
                             || std::any_of (channel.begin(), channel.end(), [] (float x) { return x != 0.25f; });
            badTakes += bad ? 1 : 0;
        }
        for (const float peak : overview)
            badTakes += (peak == 0.0f || peak == 0.25f) ? 0 : 1;
        takesRead += take.empty() ? 0 : 1;
        EXPECT_GE (capture.numChannels(), 1);
        EXPECT_LE (capture.seconds(), 60.0);
    }
    audio.join();
    host.join();
    EXPECT_EQ (badTakes, 0);
    // Guards against a hollow pass: empty takes have no channels to inspect and would leave
    // badTakes at 0.
    EXPECT_GT (takesRead, 0);
}
