#include "InputCapture.h"

#include <cmath>

namespace tamberlo
{

void InputCapture::allocate (double sampleRate, int numChannels)
{
    capturing = false;
    capturePos = 0;
    captureRate = sampleRate;
    capacitySamples = sampleRate > 0.0 ? (size_t) std::floor (sampleRate * capacitySec) : 0;
    captureChannels.assign ((size_t) juce::jmax (1, numChannels), std::vector<float> (capacitySamples, 0.0f));
    capturePeaks.assign (capacitySamples / peakBlock + 2, 0.0f);
}

void InputCapture::record (const juce::AudioBuffer<float>& block) noexcept
{
    if (! capturing.load() || captureChannels.empty())
        return;

    const size_t p = capturePos.load();
    const size_t n =
        juce::jmin (capacitySamples - juce::jmin (p, capacitySamples), (size_t) juce::jmax (0, block.getNumSamples()));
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
                const size_t b = (p + i) / peakBlock;
                if (b < capturePeaks.size() && v > capturePeaks[b])
                    capturePeaks[b] = v;
            }
        }
        capturePos.store (p + n);
    }

    if (capturePos.load() >= capacitySamples)
        capturing = false;
}

void InputCapture::start() noexcept
{
    std::fill (capturePeaks.begin(), capturePeaks.end(), 0.0f);
    capturePos = 0;
    capturing = true;
}

double InputCapture::seconds() const noexcept
{
    return captureRate > 0.0 ? (double) capturePos.load() / captureRate : 0.0;
}

std::vector<float> InputCapture::peakOverview() const
{
    const size_t entries = capturePeaks.size();
    const size_t b = juce::jmin (capturePos.load() / peakBlock + 1, entries);
    const size_t count = juce::jmin (b, (size_t) maxOverviewValues);
    std::vector<float> overview;
    overview.reserve (count);
    for (size_t j = 0; j < count; ++j)
    {
        const size_t lo = b * j / count;
        const size_t hi = juce::jmax (b * (j + 1) / count, lo + 1);
        float peak = 0.0f;
        for (size_t k = lo; k < hi && k < entries; ++k)
            peak = juce::jmax (peak, capturePeaks[k]);
        overview.push_back (peak);
    }
    return overview;
}

std::vector<std::vector<float>> InputCapture::copyTake() const
{
    const size_t p = capturePos.load();
    if (p == 0 || captureChannels.empty())
        return {};
    std::vector<std::vector<float>> take;
    take.reserve (captureChannels.size());
    for (const auto& channel : captureChannels)
        take.emplace_back (channel.begin(), channel.begin() + (std::ptrdiff_t) p);
    return take;
}

} // namespace tamberlo
