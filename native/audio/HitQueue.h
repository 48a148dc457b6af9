#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace tamberlo
{

/// One note-on seen by the block function: the note, its velocity and whether a kit voice
/// sounded for it.
struct HitEvent
{
    int note = 0;
    int velocity = 0;
    bool played = false;
};

/// Lock-free single-producer single-consumer ring of 64 hits: the audio thread pushes, the
/// editor's pump pops. A full ring drops the newest hit.
class HitQueue
{
public:
    static constexpr int capacity = 64;

    /// Real-time: audio thread only; wait-free, no allocation.
    bool push (const HitEvent& hit) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 > 0)
            events[(size_t) scope.startIndex1] = hit;
        else if (scope.blockSize2 > 0)
            events[(size_t) scope.startIndex2] = hit;
        else
            return false;
        return true;
    }

    /// Message thread only (the consumer). Returns false when the ring is empty.
    bool pop (HitEvent& hit) noexcept
    {
        const auto scope = fifo.read (1);
        if (scope.blockSize1 > 0)
            hit = events[(size_t) scope.startIndex1];
        else if (scope.blockSize2 > 0)
            hit = events[(size_t) scope.startIndex2];
        else
            return false;
        return true;
    }

    int size() const noexcept { return fifo.getNumReady(); }

private:
    // AbstractFifo keeps one slot free to tell full from empty.
    juce::AbstractFifo fifo{ capacity + 1 };
    std::array<HitEvent, (size_t) capacity + 1> events{};
};

} // namespace tamberlo
