#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace tamberlo
{

/// Records up to 60 seconds of the plugin's input into a store allocated in advance, with a
/// peak per 1024 samples for a live overview. The audio thread is the only writer of samples,
/// peaks and the sample count; it publishes the count after copying, so a reader that loads
/// the count first finds every sample below it written. The peaks are atomics (relaxed): the
/// overview reads them while a take runs.
///
/// Locks: `allocate` re-makes the store holding both `readLock` (which the message-thread
/// readers take) and `storeLock` (which the audio thread only tries, skipping the block while
/// the store is being re-made). Readers and the audio thread never contend with each other.
/// A restart ("startCapture") is a request the audio thread applies at the start of its next
/// block, so the message thread never writes the count or the peaks of a running take.
class InputCapture
{
public:
    static constexpr double capacitySec = 60.0;
    static constexpr int peakBlock = 1024;
    static constexpr int maxOverviewValues = 160;

    /// Re-makes the store for `sampleRate` and `numChannels` (at least one) and ends any take,
    /// discarding it and any pending restart. Called from prepareToPlay; allocates outside the
    /// locks and waits for both only to swap the store in.
    void allocate (double sampleRate, int numChannels);

    /// Applies a pending restart, then records the block as it arrived.
    /// Real-time: audio thread; try-lock, copies and compares only.
    void record (const juce::AudioBuffer<float>& block) noexcept;

    /// Starts a take from sample 0 with cleared peaks. The audio thread applies the restart at
    /// the start of its next block; until then the take reads as empty. Message thread.
    void start() noexcept;
    /// Ends the take, keeping it. Message thread.
    void stop() noexcept { capturing = false; }

    bool isCapturing() const noexcept { return capturing.load(); }
    /// Samples in the current take (0 while a restart waits for the audio thread). Any thread.
    size_t samplesRecorded() const noexcept;
    double sampleRate() const noexcept { return captureRate.load(); }
    size_t capacity() const noexcept { return capacitySamples.load(); }
    /// Message thread.
    int numChannels() const;
    /// Message thread.
    size_t numPeaks() const;

    /// Seconds recorded, 0 when the rate is unknown. Any thread.
    double seconds() const noexcept;

    /// The peak overview reduced to at most 160 values. Message thread.
    std::vector<float> peakOverview() const;

    /// The first samples of every channel as recorded so far; empty when nothing was recorded.
    /// `takeRate`, when given, receives the rate of the same store. Message thread.
    std::vector<std::vector<float>> copyTake (double* takeRate = nullptr) const;

private:
    bool restartPending() const noexcept { return restartsRequested.load() != restartsApplied.load(); }

    juce::CriticalSection readLock;  // allocate and the message-thread readers
    juce::CriticalSection storeLock; // allocate and (try-lock only) the audio thread
    std::vector<std::vector<float>> captureChannels;
    // Written by the audio thread while the message thread reads the overview: atomics.
    std::vector<std::atomic<float>> capturePeaks;
    std::atomic<size_t> capturePos{ 0 };
    std::atomic<bool> capturing{ false };
    // "startCapture" counts a request; the audio thread catches up at its next block.
    std::atomic<unsigned> restartsRequested{ 0 };
    std::atomic<unsigned> restartsApplied{ 0 };
    std::atomic<double> captureRate{ 44100.0 };
    std::atomic<size_t> capacitySamples{ 0 };
};

} // namespace tamberlo
