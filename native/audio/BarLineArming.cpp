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
    host.reported = true;

    // A host can report NaN or infinity; such a value counts as not reported.
    if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm))
    {
        host.hasTempo = true;
        host.bpm = *bpm;
    }
    host.playing = position->getIsPlaying();
    if (const auto sig = position->getTimeSignature(); sig && sig->numerator > 0)
        host.quarterNotesPerBar = sig->numerator * 4.0 / juce::jmax (1, sig->denominator);
    if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite (*ppq))
        host.quarterNote = *ppq;
    else if (const auto seconds = position->getTimeInSeconds();
             seconds && std::isfinite (*seconds) && *seconds >= 0.0 && host.hasTempo && host.bpm > 0.0)
    {
        // An LV2 host may give its place as bar and beat-in-bar with the time in samples, and no
        // beat count from the start (the framework reads only the latter). The place in the bar
        // then follows from the time at the host's tempo, and the bar from the bar count.
        const double fromStart = *seconds * host.bpm / 60.0;
        const double inBar = std::fmod (fromStart, host.quarterNotesPerBar);
        const auto bar = position->getBarCount();
        host.quarterNote = bar && *bar >= 0 ? (double) *bar * host.quarterNotesPerBar + inBar : fromStart;
    }
    return host;
}

ArmDecision decideArmStart (const HostPosition& host, double hostBpm, double sampleRate, int numSamples) noexcept
{
    const double p = host.quarterNote;
    // Written so that NaN fails each test: an unknown position or tempo starts at once.
    if (! host.playing || ! (p >= 0.0) || ! (hostBpm > 0.0) || ! (sampleRate > 0.0) || ! std::isfinite (p)
        || ! std::isfinite (hostBpm) || ! std::isfinite (sampleRate))
        return { true, 0 };

    const double barLength =
        host.quarterNotesPerBar > 0.0 && std::isfinite (host.quarterNotesPerBar) ? host.quarterNotesPerBar : 4.0;
    const double quarterNotesPerSample = hostBpm / 60.0 / sampleRate;
    double barLine = std::ceil (p / barLength - 0.000001) * barLength;
    if (barLine < p)
        barLine += barLength;
    const double distance = barLine - p;

    if (numSamples * quarterNotesPerSample <= distance)
        return { false, 0 };

    const double samples = std::trunc (distance / quarterNotesPerSample);
    if (! (samples >= 0.0)) // NaN from an underflowing rate: the bar line is here
        return { true, 0 };
    const int offset = (int) juce::jlimit (0.0, (double) juce::jmax (0, numSamples - 1), samples);
    return { true, offset };
}

} // namespace tamberlo
