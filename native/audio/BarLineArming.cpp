#include "BarLineArming.h"

#include <cmath>

namespace tamberlo
{

HostPosition readHostPosition (juce::AudioPlayHead* playHead) noexcept
{
    HostPosition host;
    if (playHead == nullptr)
        return host;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return host;

    if (const auto bpm = position->getBpm())
    {
        host.hasTempo = true;
        host.bpm = *bpm;
    }
    host.playing = position->getIsPlaying();
    if (const auto ppq = position->getPpqPosition())
        host.quarterNote = *ppq;
    if (const auto sig = position->getTimeSignature())
        host.quarterNotesPerBar = sig->numerator * 4.0 / juce::jmax (1, sig->denominator);
    return host;
}

ArmDecision decideArmStart (const HostPosition& host, double hostBpm, double sampleRate, int numSamples) noexcept
{
    const double p = host.quarterNote;
    if (! host.playing || p < 0.0 || hostBpm <= 0.0 || sampleRate <= 0.0)
        return { true, 0 };

    const double barLength = host.quarterNotesPerBar > 0.0 ? host.quarterNotesPerBar : 4.0;
    const double quarterNotesPerSample = hostBpm / 60.0 / sampleRate;
    double barLine = std::ceil (p / barLength - 0.000001) * barLength;
    if (barLine < p)
        barLine += barLength;
    const double distance = barLine - p;

    if (numSamples * quarterNotesPerSample <= distance)
        return { false, 0 };

    const double samples = std::trunc (distance / quarterNotesPerSample);
    const int offset = (int) juce::jlimit (0.0, (double) juce::jmax (0, numSamples - 1), samples);
    return { true, offset };
}

} // namespace tamberlo
