#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace tamberlo
{

/// Records up to 60 seconds of the plugin's input into a store allocated in advance, with a
/// peak per 1024 samples for a live overview. The audio thread is the only writer during a
/// take; it publishes the sample count after copying, so a reader that loads the count first
/// finds every sample below it written.
class InputCapture
{
public:
    static constexpr double capacitySec = 60.0;
    static constexpr int peakBlock = 1024;
    static constexpr int maxOverviewValues = 160;

    /// Re-makes the store for `sampleRate` and `numChannels` (at least one) and ends any take.
    /// Called from prepareToPlay while the host holds processing stopped.
    void allocate (double sampleRate, int numChannels);

    /// Records the block as it arrived. Real-time: audio thread; copies and compares only.
    void record (const juce::AudioBuffer<float>& block) noexcept;

    /// Clears the peaks and restarts the take from sample 0. Message thread.
    void start() noexcept;
    /// Ends the take, keeping it. Message thread.
    void stop() noexcept { capturing = false; }

    bool isCapturing() const noexcept { return capturing.load(); }
    size_t samplesRecorded() const noexcept { return capturePos.load(); }
    double sampleRate() const noexcept { return captureRate; }
    size_t capacity() const noexcept { return capacitySamples; }
    int numChannels() const noexcept { return (int) captureChannels.size(); }
    size_t numPeaks() const noexcept { return capturePeaks.size(); }

    /// Seconds recorded, 0 when the rate is unknown.
    double seconds() const noexcept;

    /// The peak overview reduced to at most 160 values. Message thread.
    std::vector<float> peakOverview() const;

    /// The first samples of every channel as recorded so far; empty when nothing was recorded.
    /// Message thread.
    std::vector<std::vector<float>> copyTake() const;

private:
    std::vector<std::vector<float>> captureChannels;
    std::vector<float> capturePeaks;
    std::atomic<size_t> capturePos{ 0 };
    std::atomic<bool> capturing{ false };
    double captureRate = 44100.0;
    size_t capacitySamples = 0;
};

} // namespace tamberlo
