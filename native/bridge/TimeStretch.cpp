#include "TimeStretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <vector>

namespace tamberlo
{

int stretchedLength (int inputSamples, double ratio) noexcept
{
    const double m = std::round ((double) inputSamples / ratio);
    if (! std::isfinite (m))
        return 1;
    return (int) juce::jlimit (1.0, (double) std::numeric_limits<int>::max(), m);
}

bool stretchWithinLimits (int inputSamples, double sampleRate, double ratio) noexcept
{
    if (! (ratio > 0.0) || ! std::isfinite (ratio) || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return false;
    const double input = (double) juce::jmax (1, inputSamples);
    const double length = (double) stretchedLength (juce::jmax (0, inputSamples), ratio);
    return length <= (double) maxStretchFactor * input && length * (double) maxStretchFactor >= input
           && length <= maxStretchSeconds * sampleRate;
}

juce::AudioBuffer<float> stretchToLength (const juce::AudioBuffer<float>& clip, double sampleRate, double ratio)
{
    if (clip.getNumChannels() < 1 || ! stretchWithinLimits (clip.getNumSamples(), sampleRate, ratio))
        return {};

    const int n = clip.getNumSamples();
    const int channels = clip.getNumChannels() >= 2 ? 2 : 1;
    const int m = stretchedLength (n, ratio);
    juce::AudioBuffer<float> out (channels, m);
    out.clear();
    if (n < 2)
    {
        // Nothing to stretch: hold the lone sample (or silence) for the output's length.
        for (int c = 0; c < channels; ++c)
            if (n == 1)
                out.setSample (c, 0, clip.getSample (c, 0));
        return out;
    }

    using Stretcher = RubberBand::RubberBandStretcher;
    Stretcher stretcher ((size_t) sampleRate, (size_t) channels,
                         Stretcher::OptionProcessOffline | Stretcher::OptionEngineFiner | Stretcher::OptionWindowShort
                             | Stretcher::OptionChannelsTogether,
                         (double) m / (double) n, 1.0);
    stretcher.setExpectedInputDuration ((size_t) n);
    stretcher.setMaxProcessSize ((size_t) n);

    const float* input[2] = { clip.getReadPointer (0), clip.getReadPointer (channels - 1) };
    stretcher.study (input, (size_t) n, true);
    stretcher.process (input, (size_t) n, true);

    // Collect what the stretcher hands back; it may differ from m by a few samples, so the
    // result is cut or padded with silence to exactly m.
    int written = 0;
    std::vector<float> scratch;
    for (;;)
    {
        const int available = stretcher.available(); // −1 once everything was retrieved
        if (available <= 0)
            break;
        float* outputs[2];
        const int direct = juce::jmin (available, m - written);
        if (direct > 0)
        {
            for (int c = 0; c < channels; ++c)
                outputs[c] = out.getWritePointer (c, written);
            written += (int) stretcher.retrieve (outputs, (size_t) direct);
            continue;
        }
        scratch.resize ((size_t) available * (size_t) channels);
        for (int c = 0; c < channels; ++c)
            outputs[c] = scratch.data() + (size_t) c * (size_t) available;
        stretcher.retrieve (outputs, (size_t) available); // surplus past m is dropped
    }
    return out;
}

} // namespace tamberlo
