#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tamberlo
{

/// Offline time-stretch of a whole clip with pitch unchanged, for the page's play-at tempo.
///
/// `ratio` is a speed factor (play-at tempo ÷ loop tempo): above 1 the result is shorter. The
/// result has exactly max(1, round(n ÷ ratio)) samples (halves away from zero) for a clip of n
/// samples, one channel for a mono clip and two otherwise (channels past the second are not
/// used), at the clip's own rate. Rubber Band's R3 engine does the work, in offline mode with
/// its short window (crisper attacks, and several times faster than its multi-resolution
/// analysis) and the channels handled together so a stereo image stays put.
///
/// Background thread: allocates; a ratio that is not above 0 or a rate not above 0 gives an
/// empty buffer.
juce::AudioBuffer<float> stretchToLength (const juce::AudioBuffer<float>& clip, double sampleRate, double ratio);

/// The output length for `inputSamples` at `ratio`: max(1, round(n ÷ ratio)).
int stretchedLength (int inputSamples, double ratio) noexcept;

} // namespace tamberlo
