#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace tamberlo::test;

namespace
{
/// A host at 120 BPM in 1/16 (a bar every 6000 samples at 48 kHz), playing or stopped as the
/// test says; the audio thread moves its position.
struct RacingPlayHead : juce::AudioPlayHead
{
    std::atomic<bool> playing{ true };
    std::atomic<double> ppq{ 0.0 };

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (ppq.load());
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{ 1, 16 });
        info.setIsPlaying (playing.load());
        return info;
    }
};
} // namespace

// Commands on this thread, blocks on another, for a bounded number of rounds. Each round ends
// with either a stop, or a stop and a play from a position; after the audio thread has run two
// more blocks, a stop must have left silence (nothing playing, nothing armed), and a play must
// have left the voice at its position (whole blocks later). The positions the other commands
// use lie 1000 samples past a block boundary, the final play's 3000 samples past one, so a
// lost seek or a stale armed start shows in the voice's position modulo the block.
TEST (PreviewCommands, TheLastCommandWinsAgainstARunningAudioThread)
{
    constexpr int blockSize = 4096; // long blocks: most of the audio thread's time is spent rendering
    constexpr double rate = 48000.0;
    auto p = makeProcessor (rate, blockSize);
    p->setPreviewMain (constantBuffer (2, 12 * blockSize, 0.5f), rate, 0.0); // a loop of 12 blocks
    RacingPlayHead head;
    p->setPlayHead (&head);

    std::atomic<bool> done{ false };
    std::atomic<int> blocks{ 0 };
    std::atomic<float> lastMagnitude{ 0.0f };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            while (! done.load())
            {
                buffer.clear();
                p->processBlock (buffer, midi);
                head.ppq = head.ppq.load() + blockSize * 2.0 / rate; // two quarter notes a second
                lastMagnitude = buffer.getMagnitude (0, blockSize);
                ++blocks;
            }
        });

    const auto waitForBlocks = [&] (int count)
    {
        const int target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::yield();
    };
    const auto samplesPastBlock = [&]
    {
        const double samples = p->mainPosSec.load() * rate;
        return samples - std::floor (samples / blockSize) * blockSize;
    };

    juce::Random random (26);
    int lostStops = 0, lostSeeks = 0;
    constexpr int rounds = 400;
    for (int round = 0; round < rounds; ++round)
    {
        head.playing = random.nextBool();
        for (int k = random.nextInt (4); k >= 0; --k)
        {
            const double position = (random.nextInt (12) * blockSize + 1000) / rate;
            switch (random.nextInt (3))
            {
                case 0: p->previewPlay (position); break;
                case 1: p->previewArm (position); break;
                default: p->previewStop(); break;
            }
            for (volatile int spin = random.nextInt (2000); spin > 0; spin = spin - 1)
            {
            }
        }

        const bool endWithPlay = random.nextBool();
        p->previewStop();
        if (endWithPlay)
            p->previewPlay ((random.nextInt (12) * blockSize + 3000) / rate);
        waitForBlocks (2);

        if (endWithPlay)
        {
            const bool atItsPosition =
                p->mainPlaying.load() == 1 && p->armed.load() == 0 && std::abs (samplesPastBlock() - 3000.0) < 0.01;
            lostSeeks += atItsPosition ? 0 : 1;
        }
        else
        {
            const bool silent = p->mainPlaying.load() == 0 && p->armed.load() == 0 && lastMagnitude.load() == 0.0f;
            lostStops += silent ? 0 : 1;
        }
    }
    done = true;
    audio.join();
    p->setPlayHead (nullptr);

    EXPECT_EQ (lostStops, 0);
    EXPECT_EQ (lostSeeks, 0);
    EXPECT_GT (blocks.load(), rounds * 2);
}
