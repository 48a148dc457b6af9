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

namespace
{
    using Stretcher = RubberBand::RubberBandStretcher;

    bool isCancelled (const std::atomic<bool>* cancelled) noexcept
    {
        return cancelled != nullptr && cancelled->load (std::memory_order_relaxed);
    }

    /// Collects the stretcher's output into a buffer of exactly the wanted length: what it
    /// hands back past the end is dropped, and what it never hands back stays silent.
    class OutputCollector
    {
    public:
        explicit OutputCollector (juce::AudioBuffer<float>& destination) : out (destination) {}

        /// Retrieves everything the stretcher has ready: after the final call, until available()
        /// says −1 (a 0 there ends it too: a stretcher on one thread has made all it will by then,
        /// so waiting could only spin).
        void drain (Stretcher& stretcher)
        {
            for (;;)
            {
                const int available = stretcher.available();
                if (available <= 0)
                    return;
                float* outputs[2];
                const int direct = juce::jmin (available, out.getNumSamples() - written);
                if (direct > 0)
                {
                    for (int c = 0; c < out.getNumChannels(); ++c)
                        outputs[c] = out.getWritePointer (c, written);
                    written += (int) stretcher.retrieve (outputs, (size_t) direct);
                    continue;
                }
                surplus.resize ((size_t) available * (size_t) out.getNumChannels());
                for (int c = 0; c < out.getNumChannels(); ++c)
                    outputs[c] = surplus.data() + (size_t) c * (size_t) available;
                stretcher.retrieve (outputs, (size_t) available);
            }
        }

    private:
        juce::AudioBuffer<float>& out;
        int written = 0;
        std::vector<float> surplus;
    };
} // namespace

juce::AudioBuffer<float> stretchToLength (const juce::AudioBuffer<float>& clip,
                                          double sampleRate,
                                          double ratio,
                                          const std::atomic<bool>* cancelled)
{
    if (clip.getNumChannels() < 1 || ! stretchWithinLimits (clip.getNumSamples(), sampleRate, ratio)
        || isCancelled (cancelled))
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

    // One thread: the stretch runs on the caller's, which is what the cancel flag watches.
    Stretcher stretcher ((size_t) sampleRate, (size_t) channels,
                         Stretcher::OptionProcessOffline | Stretcher::OptionEngineFiner | Stretcher::OptionWindowShort
                             | Stretcher::OptionChannelsTogether | Stretcher::OptionThreadingNever,
                         (double) m / (double) n, 1.0);
    stretcher.setExpectedInputDuration ((size_t) n);
    stretcher.setMaxProcessSize ((size_t) stretchChunkSamples);

    const auto inputAt = [&clip, channels] (int offset, const float*(&input)[2])
    {
        input[0] = clip.getReadPointer (0, offset);
        input[1] = clip.getReadPointer (channels - 1, offset);
    };
    const float* input[2];
    for (int offset = 0; offset < n; offset += stretchChunkSamples)
    {
        if (isCancelled (cancelled))
            return {};
        inputAt (offset, input);
        const int count = juce::jmin (stretchChunkSamples, n - offset);
        stretcher.study (input, (size_t) count, offset + count >= n);
    }

    // The stretcher's output buffer holds a limited stretch of audio, so each piece is as large
    // as it asks for (never more than it was told to expect) and its output is taken before the
    // next. All input goes in as ordinary pieces; the final call then only flushes what is left.
    OutputCollector collector (out);
    for (int offset = 0; offset < n;)
    {
        if (isCancelled (cancelled))
            return {};
        const int required = (int) juce::jmin ((size_t) stretchChunkSamples, stretcher.getSamplesRequired());
        const int count = juce::jmin (n - offset, juce::jmax (1, required));
        inputAt (offset, input);
        stretcher.process (input, (size_t) count, false);
        offset += count;
        collector.drain (stretcher);
    }
    if (isCancelled (cancelled))
        return {};
    stretcher.process (input, 0, true); // no samples: `input` is not read
    collector.drain (stretcher);
    return out;
}

} // namespace tamberlo
