#include "PreviewSlot.h"

#include <cmath>

namespace tamberlo
{

namespace
{
    /// Channel pointers for one block: the source channel feeding each output channel, and the
    /// output channels themselves. Fixed-size so the audio thread never allocates.
    struct ChannelMap
    {
        static constexpr int maxChannels = 32;
        const float* src[maxChannels];
        float* dst[maxChannels];
        int count = 0;

        ChannelMap (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& out) noexcept
        {
            count = juce::jmin (out.getNumChannels(), maxChannels);
            const int srcChannels = source.getNumChannels();
            for (int k = 0; k < count; ++k)
            {
                src[k] = source.getReadPointer (juce::jmin (k, srcChannels - 1));
                dst[k] = out.getWritePointer (k);
            }
        }
    };

    /// Source positions of up to `size` output samples, worked out once and then mixed into
    /// every channel in a tight loop.
    struct PositionRun
    {
        static constexpr int size = 64;
        int index[size];
        int next[size];
        float frac[size];
        float gain[size];
        int length = 0;

        void add (double pos, int count, float g) noexcept
        {
            const int i = (int) pos;
            index[length] = i;
            next[length] = juce::jmin (i + 1, count - 1);
            frac[length] = (float) (pos - (double) i);
            gain[length] = g;
            ++length;
        }

        void mixInto (const ChannelMap& map, int firstSample) const noexcept
        {
            if (map.count == 2) // the usual stereo output: both channels in one pass over the run
            {
                const float* x0 = map.src[0];
                const float* x1 = map.src[1];
                float* d0 = map.dst[0] + firstSample;
                float* d1 = map.dst[1] + firstSample;
                for (int t = 0; t < length; ++t)
                {
                    const int i = index[t], i1 = next[t];
                    const float f = frac[t], g = gain[t];
                    const float a0 = x0[i], a1 = x1[i];
                    const float v0 = a0 + (x0[i1] - a0) * f;
                    const float v1 = a1 + (x1[i1] - a1) * f;
                    d0[t] += (v0 - v0 == 0.0f ? v0 : 0.0f) * g;
                    d1[t] += (v1 - v1 == 0.0f ? v1 : 0.0f) * g;
                }
                return;
            }
            for (int k = 0; k < map.count; ++k)
            {
                const float* x = map.src[k];
                float* d = map.dst[k] + firstSample;
                for (int t = 0; t < length; ++t)
                {
                    const float a = x[index[t]];
                    const float v = a + (x[next[t]] - a) * frac[t];
                    // v − v is 0 exactly when v is finite: skips NaN and infinities without a branch.
                    d[t] += (v - v == 0.0f ? v : 0.0f) * gain[t];
                }
            }
        }
    };
} // namespace

double clampPositionSec (const PreviewSlot& slot, bool loop, double sec) noexcept
{
    if (! (sec > 0.0) || ! std::isfinite (sec))
        return 0.0;

    const int count = slot.buffer.getNumSamples();
    if (count < 2 || ! (slot.sampleRate > 0.0) || slot.buffer.getNumChannels() < 1)
        return juce::jmin (sec, maxUnboundPositionSec);

    double endSec = (double) count / slot.sampleRate;
    if (loop && slot.loopEndSec > 0.0)
        endSec = juce::jmin (slot.loopEndSec, endSec);
    if (sec < endSec)
        return sec;
    return loop ? std::fmod (sec, endSec) : endSec;
}

bool renderSlot (const PreviewSlot& slot,
                 bool loop,
                 std::atomic<double>& posSec,
                 juce::AudioBuffer<float>& out,
                 double outRate,
                 float gainStart,
                 float gainEnd) noexcept
{
    const int count = slot.buffer.getNumSamples();
    if (count < 2 || outRate <= 0.0 || slot.sampleRate <= 0.0 || slot.buffer.getNumChannels() < 1)
        return ! loop;

    double end = (double) count;
    if (loop && slot.loopEndSec > 0.0)
        end = juce::jmin (slot.loopEndSec * slot.sampleRate, (double) count);

    const double step = slot.sampleRate / outRate;
    if (! std::isfinite (step))
        return ! loop;

    // Positions come clamped from the command side; whatever arrives, only a finite p inside
    // [0, end] may become a sample index.
    double p = posSec.load() * slot.sampleRate;
    if (! (p >= 0.0))
        p = 0.0; // a NaN or negative position restarts the voice
    if (p >= end)
        p = ! loop ? end : std::isfinite (p) ? std::fmod (p, end) : 0.0;

    const int n = out.getNumSamples();
    if (n <= 0)
    {
        posSec.store (p / slot.sampleRate);
        return false;
    }

    // Output channels beyond the 32 the map holds stay silent; hosts give this plugin two.
    const ChannelMap map (slot.buffer, out);
    const float gainSpan = gainEnd - gainStart;
    const float gainPerSample = gainSpan / (float) n;
    PositionRun run;
    bool ended = false;

    for (int j = 0; j < n && ! ended; j += run.length)
    {
        run.length = 0;
        const int runEnd = juce::jmin (n, j + PositionRun::size);
        for (int t = j; t < runEnd; ++t)
        {
            if (loop)
            {
                if (p >= end - 1.0)
                    p = std::fmod (p, juce::jmax (end, 1.0));
            }
            else if (! (p < end - 1.0))
            {
                ended = true; // the one-shot ran out before the block was filled
                break;
            }
            run.add (p, count, gainStart + (float) t * gainPerSample);
            p += step;
        }
        run.mixInto (map, j);
        if (run.length == 0)
            break;
    }

    posSec.store (p / slot.sampleRate);
    return ended;
}

} // namespace tamberlo
