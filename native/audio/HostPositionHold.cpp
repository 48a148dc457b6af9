#include "HostPositionHold.h"

#include <cmath>

namespace tamberlo
{

HostPosition HostPositionHold::next (const HostPosition& reported, double sampleRate, int numSamples) noexcept
{
    if (reported.reported)
        held = reported;
    else if (! held.reported)
        return reported;

    const HostPosition now = held;
    // Quarter notes move at the tempo's rate while the host plays; an unknown position, tempo or
    // rate stays where it is (the arming then starts at once, as for a host without a position).
    if (held.playing && held.hasTempo && held.bpm > 0.0 && held.quarterNote >= 0.0 && sampleRate > 0.0)
    {
        const double advanced = held.quarterNote + numSamples * held.bpm / 60.0 / sampleRate;
        if (std::isfinite (advanced))
            held.quarterNote = advanced;
    }
    return now;
}

} // namespace tamberlo
