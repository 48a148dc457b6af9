/*
 * Runs the processor's audio callbacks inside an AllocationGuard and requires a count of zero,
 * after a first test has checked that the guard really counts in this build. The two zero-count
 * tests prepare their buffers, samples and SysEx bytes before the guard's scope opens, copy the
 * count out inside the scope and assert after it closes, so that neither setup nor assertions
 * enter the figure. The lock test uses no guard: it holds two locks on another thread and looks at
 * what one processed block left undone.
 */
#include "AllocationGuard.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

using namespace tamberlo::test;

namespace
{
// Samples fall in [-1, 1): nextFloat gives [0, 1), so 0.25 becomes -0.5. The generator advances
// through the reference, so successive calls give different noise while a fixed seed repeats the
// whole run.
juce::AudioBuffer<float> noise (int channels, int samples, juce::Random& random)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}
/// A SysEx event of `size` bytes (F0 … F7), as device timecode or an identity reply arrives.
std::vector<juce::uint8> sysEx (int size)
{
    // `size` must be at least 2 for both end markers to survive. The filler 0x11 is below 0x80, so
    // it counts as a data byte and does not end the message early.
    std::vector<juce::uint8> bytes ((size_t) size, 0x11);
    bytes.front() = 0xf0;
    bytes.back() = 0xf7;
    return bytes;
}

/// Calls the C library's allocator through a pointer the compiler cannot see through, so the
/// pair is not optimised away.
void* (*volatile cMalloc) (std::size_t) = std::malloc;
void (*volatile cFree) (void*) = std::free;
} // namespace

TEST (RealtimeSafety, TheGuardCountsTheCLibrarysAllocatorAsWellAsNew)
{
    size_t counted = 0;
    {
        const AllocationGuard guard;
        // One allocation and one release; the guard counts both, hence the 2 expected below.
        cFree (cMalloc (24));
        counted = guard.count();
    }
    if (AllocationGuard::countsCLibraryCalls())
        EXPECT_EQ (counted, 2u) << "malloc and free";
    else
        EXPECT_EQ (counted, 0u) << "a sanitizer's runtime owns malloc in this build";

    {
        const AllocationGuard guard;
        const juce::MidiMessage message (sysEx (66).data(), 66); // the framework's message allocates past 8 bytes
        counted = guard.count();
    }
    // Only a lower bound, because the temporary vector's storage is counted along with what the
    // message allocates.
    if (AllocationGuard::countsOperatorNew())
        EXPECT_GE (counted, 1u);
    else
        EXPECT_EQ (counted, 0u) << "ThreadSanitizer's runtime owns operator new in this build";
}

TEST (RealtimeSafety, ProcessBlockNeverAllocatesWithEverythingRunning)
{
    juce::Random random (7);
    auto p = makeProcessor (48000.0, 512);
    // 96,000 samples at 44.1 kHz last about 2.2 s, far less than the run, and the rate differs
    // from the processor's 48 kHz.
    p->setPreviewMain (noise (2, 96000, random), 44100.0, 1.5);
    p->setPreviewShot (noise (1, 50 * 48000, random), 48000.0); // outlasts the 43 s run
    // Fills notes 36 to 59. Each sample lasts 200,000 frames while the notes return every 50
    // blocks (25,600 frames), so new hits arrive long before the earlier samples have run out.
    for (int note = 0; note < 24; ++note)
        p->setKitSample (36 + note, noise (2, 200000, random), 48000.0, note % 3);
    p->previewDuck (true);
    p->previewGain (0.8);
    p->previewPlay (0.0);
    p->previewShotStart (0.0);
    p->startCapture();

    FakePlayHead head;
    head.playing = true;
    head.bpm = 120.0;
    head.signature = juce::AudioPlayHead::TimeSignature{ 4, 4 };
    p->setPlayHead (&head);

    auto buffer = noise (2, 512, random);
    juce::MidiBuffer midi;
    // Reserved before the guard starts, or addEvent would grow the buffer and be counted. The
    // fullest block holds 24 three-byte notes and 78 bytes of SysEx plus small event headers, well
    // inside 4096, and clear() keeps the storage.
    midi.ensureSize (4096);
    const auto twelveBytes = sysEx (12), sixtySixBytes = sysEx (66);
    size_t allocations = 0;
    int kitVoicesSeen = 0;
    {
        const AllocationGuard guard;
        // 4000 blocks of 512 frames at 48 kHz are 42.7 s, so the 50 s shot must still be playing
        // at the end.
        for (int block = 0; block < 4000; ++block)
        {
            // At 120 bpm a quarter note is 24,000 frames, so block 375 starts at 192,000 / 24,000
            // = 8.0.
            head.ppq = block * 512 / 24000.0;
            midi.clear();
            // The notes lie 20 frames apart, the last at 23 × 20 = 460, inside the 512-frame
            // block.
            if (block % 50 == 0)
                for (int note = 0; note < 24; ++note)
                    midi.addEvent (juce::MidiMessage::noteOn (10, 36 + note, (juce::uint8) 100), note * 20);
            // Device SysEx beside the notes: the kit reads raw bytes, never a framework message.
            midi.addEvent (twelveBytes.data(), 12, 5);
            midi.addEvent (sixtySixBytes.data(), 66, 300);
            if (block % 200 == 100)
                p->previewArm (0.25); // arming and the mid-block start path
            if (block % 300 == 150)
                p->startCapture(); // the restart the audio thread applies at its next block
            if (block % 500 == 250)
                p->previewPlay (1.0e308); // a position clamped into the slot, then wrapped
            p->processBlock (buffer, midi);
            // Counted once, when the notes of block 0 are two blocks old and their samples far
            // from finished, so each of the 24 voices should hold a note.
            if (block == 1)
                for (int v = 0; v < 24; ++v)
                    kitVoicesSeen += p->getKit().voice (v).note >= 0 ? 1 : 0;
            tamberlo::HitEvent hit;
            // Drains the queue in each block so hits do not pile up over the run; popping is under
            // the guard too.
            while (p->hitQueue.pop (hit))
            {
            }
        }
        allocations = guard.count();
    }
    // The processor was declared before `head` and outlives it, so the pointer has to be cleared
    // before the test ends.
    p->setPlayHead (nullptr);

    EXPECT_EQ (allocations, 0u);
    // A zero count would prove little if nothing had played. These three checks show that the kit,
    // the capture and the shot were active.
    EXPECT_EQ (kitVoicesSeen, 24);
    EXPECT_TRUE (p->getCapture().isCapturing());
    EXPECT_EQ (p->shotPlaying.load(), 1);
}

TEST (RealtimeSafety, BusyLocksSkipTheirPartOfTheBlockInsteadOfWaiting)
{
    auto p = makeProcessor();
    p->setPreviewMain (constantBuffer (2, 48000, 0.5f), 48000.0, 0.0);
    p->setKitSample (40, constantBuffer (1, 4800, 0.25f), 48000.0, 0);
    p->previewPlay (0.0);

    // Another thread holds both locks, as the message thread does while it swaps buffers.
    std::atomic<bool> holding{ false }, release{ false };
    std::thread holder (
        [&]
        {
            const juce::ScopedLock previews (p->previewLockForTesting());
            const juce::ScopedLock kit (p->getKit().kitLockForTesting());
            // Set only after both locks are held; the wait below relies on that, or processBlock
            // could find a lock free.
            holding = true;
            while (! release)
                std::this_thread::yield();
        });
    while (! holding)
        std::this_thread::yield();

    auto buffer = constantBuffer (2, 256, 0.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 127), 0);
    // If this call waited for a lock the test would hang, since the holder lets go only once
    // `release` is set on the next line.
    p->processBlock (buffer, midi);
    release = true;
    holder.join();

    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f) << "both parts skipped";
    EXPECT_EQ (p->mainPosSec.load(), 0.0) << "the voice did not advance";
    EXPECT_EQ (p->hitQueue.size(), 0) << "no MIDI handling while the kit is busy";

    // With the locks free the next block plays from the start of the main preview, whose constant
    // 0.5 is expected alone at sample 0.
    const auto out = runBlock (*p, 256);
    EXPECT_NEAR (out.getSample (0, 0), 0.5f, 1.0e-6f);
}

TEST (RealtimeSafety, TheStandaloneBlockAndTheDirectOutputNeverAllocate)
{
    juce::Random random (11);
    auto p = makeProcessor (48000.0, 512, juce::AudioProcessor::wrapperType_Standalone);
    p->setPreviewMain (noise (2, 96000, random), 44100.0, 1.5);
    p->setPreviewShot (noise (1, 96000, random), 48000.0);
    p->setKitSample (38, noise (1, 4800, random), 48000.0, 0);
    // At this rate the 441-frame device buffer below is 10 ms.
    p->directRate = 44100.0;
    p->previewPlay (0.0);
    p->previewShotStart (0.0);
    p->startCapture();

    auto buffer = noise (2, 512, random);
    juce::AudioBuffer<float> device (2, 441);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const auto sixtySixBytes = sysEx (66);
    const juce::AudioIODeviceCallbackContext context{};
    size_t allocations = 0;
    {
        const AllocationGuard guard;
        // Each round drives both paths in turn, the host's block and then the device callback,
        // under one guard.
        for (int block = 0; block < 400; ++block)
        {
            midi.clear();
            midi.addEvent (sixtySixBytes.data(), 66, 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 90), 7);
            p->processBlock (buffer, midi);
            // The host went quiet: the device thread renders the previews.
            p->lastBlockMs = SablewickProcessor::nowMs() - 1000.0;
            p->directOut.audioDeviceIOCallbackWithContext (nullptr, 0, device.getArrayOfWritePointers(), 2, 441,
                                                           context);
        }
        allocations = guard.count();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (device.getMagnitude (0, 441), 0.0f) << "the direct output rendered";
}
