/*
 * Holds one take of the input, which the audio thread appends to block by block and the message
 * thread reads back as samples or as a reduced peak overview. start only raises a request count,
 * and record clears the old take when that count differs from the one it last applied. Until then
 * samplesRecorded answers 0, so the readers built on it treat the old take as gone. Nothing is
 * recorded before allocate has made a store.
 */
#include "InputCapture.h"

#include <cmath>

namespace tamberlo
{

void InputCapture::allocate (double sampleRate, int numChannels)
{
    const size_t newCapacity = sampleRate > 0.0 ? (size_t) std::floor (sampleRate * capacitySec) : 0;
    std::vector<std::vector<float>> channels ((size_t) juce::jmax (1, numChannels),
                                              std::vector<float> (newCapacity, 0.0f));
    // At 44100 Hz the store holds 2,646,000 samples, or 2583 whole peak blocks; the extra entries
    // cover the partial last block and leave one spare.
    std::vector<std::atomic<float>> peaks (newCapacity / peakBlock + 2);
    for (auto& peak : peaks)
        peak.store (0.0f, std::memory_order_relaxed);

    {
        const juce::ScopedLock readers (readLock);
        const juce::ScopedLock audio (storeLock);
        capturing = false;
        capturePos = 0;
        // Matching the counts drops a restart that was requested for the previous store.
        restartsApplied = restartsRequested.load();
        captureRate = sampleRate;
        capacitySamples = newCapacity;
        std::swap (captureChannels, channels);
        std::swap (capturePeaks, peaks);
    }
    // The previous store is released here, outside both locks.
}

void InputCapture::record (const juce::AudioBuffer<float>& block) noexcept
{
    const juce::ScopedTryLock lock (storeLock);
    if (! lock.isLocked())
        return; // the store is being re-made; the take ends with it

    const unsigned requested = restartsRequested.load();
    // Applied before the capturing test, so a start followed by stop between two blocks still
    // clears the old take.
    if (requested != restartsApplied.load())
    {
        for (auto& peak : capturePeaks)
            peak.store (0.0f, std::memory_order_relaxed);
        capturePos = 0;
        restartsApplied = requested; // after the count, so readers never see the old take as new
    }

    if (! capturing.load() || captureChannels.empty())
        return;

    const size_t capacityNow = capacitySamples.load();
    const size_t p = capturePos.load();
    // The inner jmin keeps the unsigned subtraction from wrapping. With room for 100 samples, a
    // 512-sample block gives n = 100.
    const size_t n =
        juce::jmin (capacityNow - juce::jmin (p, capacityNow), (size_t) juce::jmax (0, block.getNumSamples()));
    if (n > 0)
    {
        const int channels = juce::jmin (block.getNumChannels(), (int) captureChannels.size());
        for (int c = 0; c < channels; ++c)
        {
            const float* src = block.getReadPointer (c);
            float* dst = captureChannels[(size_t) c].data() + p;
            for (size_t i = 0; i < n; ++i)
            {
                dst[i] = src[i];
                const float v = std::abs (src[i]);
                // Sample 1500 belongs to peak 1. A NaN fails the comparison below, so it never
                // becomes a peak.
                const size_t b = (p + i) / peakBlock;
                // The only writer: a relaxed load and store, no read-modify-write needed.
                if (b < capturePeaks.size() && v > capturePeaks[b].load (std::memory_order_relaxed))
                    capturePeaks[b].store (v, std::memory_order_relaxed);
            }
        }
        capturePos.store (p + n);
    }

    if (capturePos.load() >= capacityNow)
        capturing = false;
}

void InputCapture::start() noexcept
{
    // Counted before capturing is set, or a block in between could append to the old take.
    ++restartsRequested;
    capturing = true;
}

size_t InputCapture::samplesRecorded() const noexcept
{
    if (restartPending())
        return 0;
    return capturePos.load();
}

int InputCapture::numChannels() const
{
    const juce::ScopedLock lock (readLock);
    return (int) captureChannels.size();
}

size_t InputCapture::numPeaks() const
{
    const juce::ScopedLock lock (readLock);
    return capturePeaks.size();
}

double InputCapture::seconds() const noexcept
{
    const double rate = captureRate.load();
    return rate > 0.0 ? (double) samplesRecorded() / rate : 0.0;
}

std::vector<float> InputCapture::peakOverview() const
{
    const juce::ScopedLock lock (readLock);
    const bool pending = restartPending();
    const size_t entries = capturePeaks.size();
    // 5000 samples use 5 entries, the last one partial. Before the first allocate there are none,
    // so the overview is empty.
    const size_t b = juce::jmin (samplesRecorded() / peakBlock + 1, entries);
    const size_t count = juce::jmin (b, (size_t) maxOverviewValues);
    std::vector<float> overview;
    overview.reserve (count);
    for (size_t j = 0; j < count; ++j)
    {
        // For a full take at 44100 Hz, 2584 entries fall into 160 ranges of 16 or 17; taking each
        // range's maximum keeps short hits visible.
        const size_t lo = b * j / count;
        const size_t hi = juce::jmax (b * (j + 1) / count, lo + 1);
        float peak = 0.0f;
        for (size_t k = lo; k < hi && k < entries && ! pending; ++k)
            peak = juce::jmax (peak, capturePeaks[k].load (std::memory_order_relaxed));
        overview.push_back (peak);
    }
    return overview;
}

std::vector<std::vector<float>> InputCapture::copyTake (double* takeRate) const
{
    const juce::ScopedLock lock (readLock);
    if (takeRate != nullptr)
        *takeRate = captureRate.load();
    // The count is read once, so samples appended during the copy lie beyond p and are left out.
    const size_t p = juce::jmin (samplesRecorded(), capacitySamples.load());
    if (p == 0 || captureChannels.empty())
        return {};
    std::vector<std::vector<float>> take;
    take.reserve (captureChannels.size());
    for (const auto& channel : captureChannels)
        take.emplace_back (channel.begin(), channel.begin() + (std::ptrdiff_t) p);
    return take;
}

} // namespace tamberlo
