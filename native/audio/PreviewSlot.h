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

/// A voice position (seconds) brought inside the slot the way renderSlot reads it, so that the
/// audio thread only ever sees positions it can turn into sample indices: NaN, infinities and
/// negative values become 0; a loop position at or past the loop end wraps modulo the loop
/// length; a one-shot position stops at the end of the buffer (the shot then ends at once).
/// A slot without usable audio keeps the position within `maxUnboundPositionSec`.
///
/// Message thread, with the preview lock held (it reads the slot).
double clampPositionSec (const PreviewSlot& slot, bool loop, double sec) noexcept;

/// The largest position kept for a slot that has no usable audio yet: one day. Any finite
/// sample rate times this stays far inside double and int range checks.
constexpr double maxUnboundPositionSec = 86400.0;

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
