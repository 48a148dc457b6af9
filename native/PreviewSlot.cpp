/*
 * Mixes one block of a stored sample into the output at the output's rate, with linear
 * interpolation and a gain ramp. The play position lives in posSec as seconds, so a call converts
 * it to source frames, advances it and stores it back for the next block. Sound is added to what
 * the buffer already holds, and a true result means the voice has ended.
 */
#include "PreviewSlot.h"

#include <cmath>

namespace tamberlo
{

namespace
{
    /// Adds the interpolated source frame at position `pos` into output sample `j`.
    void mixFrame (
        const juce::AudioBuffer<float>& src, double pos, juce::AudioBuffer<float>& out, int j, float gain) noexcept
    {
        const int count = src.getNumSamples();
        const int i = (int) pos;
        const float frac = (float) (pos - (double) i);
        const int i1 = juce::jmin (i + 1, count - 1);
        const int srcChannels = src.getNumChannels();

        for (int k = 0; k < out.getNumChannels(); ++k)
        {
            // A mono source feeds every output channel. Non-finite values are skipped below, since
            // adding one would spoil the mix.
            const float* x = src.getReadPointer (juce::jmin (k, srcChannels - 1));
            const float v = x[i] + (x[i1] - x[i]) * frac;
            if (std::isfinite (v))
                out.getWritePointer (k)[j] += v * gain;
        }
    }
} // namespace

bool renderSlot (const PreviewSlot& slot,
                 bool loop,
                 std::atomic<double>& posSec,
                 juce::AudioBuffer<float>& out,
                 double outRate,
                 float gainStart,
                 float gainEnd) noexcept
{
    const int count = slot.buffer.getNumSamples();
    // An unusable slot ends a one-shot but leaves a loop running silently.
    if (count < 2 || outRate <= 0.0 || slot.sampleRate <= 0.0 || slot.buffer.getNumChannels() < 1)
        return ! loop;

    double end = (double) count;
    if (loop && slot.loopEndSec > 0.0)
        end = juce::jmin (slot.loopEndSec * slot.sampleRate, (double) count);

    double p = posSec.load() * slot.sampleRate;
    if (! (p >= 0.0))
        p = 0.0; // a NaN or negative position restarts the voice
    if (p >= end)
        p = loop ? std::fmod (p, end) : end;

    const int n = out.getNumSamples();
    if (n <= 0)
    {
        posSec.store (p / slot.sampleRate);
        return false;
    }

    const double step = slot.sampleRate / outRate;
    const float gainSpan = gainEnd - gainStart;
    // The ramp stops one step short of gainEnd, so a next block that starts at that gain joins
    // without repeating a value.
    const auto gainAt = [&] (int j) { return gainStart + ((float) j / (float) n) * gainSpan; };
    bool ended = false;

    if (loop)
    {
        for (int j = 0; j < n; ++j)
        {
            // fmod keeps the fraction: with end 100, 100.5 becomes 0.5, while 99.5 stays and plays
            // out the last frame.
            if (p >= end - 1.0)
                p = std::fmod (p, juce::jmax (end, 1.0));
            mixFrame (slot.buffer, p, out, j, gainAt (j));
            p += step;
        }
    }
    else
    {
        int j = 0;
        while (p < end - 1.0 && j < n)
        {
            mixFrame (slot.buffer, p, out, j, gainAt (j));
            p += step;
            ++j;
        }
        // A sample that runs out exactly with the block is reported on the next call.
        ended = j < n;
    }

    posSec.store (p / slot.sampleRate);
    return ended;
}

} // namespace tamberlo
