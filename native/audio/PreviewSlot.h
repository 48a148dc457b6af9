#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace tamberlo
{

/// One preview voice's audio: a float buffer at its own sample rate, and for the looping main
/// voice the loop length in seconds (0 = the whole buffer). Contents change only under the
/// processor's preview lock.
struct PreviewSlot
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    double loopEndSec = 0.0;
};

/// Mixes one voice into `out`, starting at the voice position `posSec` (seconds of the slot's
/// buffer) and advancing it. Resamples from the slot's rate to `outRate` with linear
/// interpolation and ramps the gain linearly from `gainStart` to `gainEnd` across the block.
/// A mono slot feeds every output channel; surplus source channels are dropped; non-finite
/// samples are skipped.
///
/// Returns true only for a one-shot that reached its end before the block was filled (an
/// unusable slot counts as ended for a one-shot); a loop never ends.
///
/// Real-time: called on the audio or direct-output thread with the preview lock held;
/// no allocation, no waiting.
bool renderSlot (const PreviewSlot& slot,
                 bool loop,
                 std::atomic<double>& posSec,
                 juce::AudioBuffer<float>& out,
                 double outRate,
                 float gainStart,
                 float gainEnd) noexcept;

} // namespace tamberlo
