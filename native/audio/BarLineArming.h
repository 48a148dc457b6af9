#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tamberlo
{

/// What the host's play head said at the start of a block.
struct HostPosition
{
    double quarterNote = -1.0;       ///< quarter-note position; negative when unknown
    double quarterNotesPerBar = 4.0; ///< numerator × 4 / denominator
    bool playing = false;
    bool hasTempo = false;
    double bpm = 0.0;
    bool reported = false; ///< the play head gave a position for this block
};

/// Reads the play head the way the block function needs it: no play head, or no position,
/// gives a stopped host at quarter note −1 in 4/4. A tempo or position that is not finite, or a
/// time signature without a positive numerator, counts as not reported.
///
/// Real-time: play-head queries do not allocate.
HostPosition readHostPosition (juce::AudioPlayHead* playHead) noexcept;

/// Where an armed main voice starts within a block of `numSamples` samples.
struct ArmDecision
{
    bool start = false; ///< false: the bar line lies beyond this block, stay armed
    int offset = 0;     ///< first sample of the block the previews may write, 0..numSamples−1
};

/// Decides whether an armed voice starts in this block: at once when the host is stopped or
/// gives no position or tempo, else on the next bar line (whole multiples of the bar length
/// counted from quarter note 0). Any argument that is not finite (NaN included) starts at once.
///
/// Real-time: pure arithmetic.
ArmDecision decideArmStart (const HostPosition& host, double hostBpm, double sampleRate, int numSamples) noexcept;

} // namespace tamberlo
