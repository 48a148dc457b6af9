#pragma once

#include "BarLineArming.h"

namespace tamberlo
{

/// The host's position for every block, for hosts that report it only when something changes.
///
/// An LV2 host may send its transport position only when the transport or the tempo changes,
/// and the framework's LV2 wrapper forgets it at the start of every block, so most blocks carry
/// none. This keeps the last position, tempo, metre and playing state the host reported and
/// advances the position by each block's length while the host plays, until the host reports
/// again. A host that reports every block gets its own report back unchanged; a host that has
/// never reported stays unreported.
///
/// Audio thread only (plain fields, no allocation); `reset` runs while no block is processed.
class HostPositionHold
{
public:
    /// The position to use for a block of `numSamples` at `sampleRate`, given what the play head
    /// said at its start (`reported.reported` false when it said nothing).
    HostPosition next (const HostPosition& reported, double sampleRate, int numSamples) noexcept;

    /// Forgets the held position (a new sample rate, a new run of the host).
    void reset() noexcept { held = {}; }

private:
    HostPosition held; ///< the position at the start of the next block, when `held.reported`
};

} // namespace tamberlo
