#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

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
/// The clip is fed to the stretcher in the pieces it asks for (at most stretchChunkSamples
/// each) and its output collected after every piece. `cancelled`, when given, is read between
/// pieces: once it is set the stretch stops within one piece and gives an empty buffer, so a job
/// whose owner goes does not run on to the clip's end.
///
/// Background thread: allocates; a ratio or rate that is not above 0, a result beyond
/// stretchWithinLimits, or a cancel gives an empty buffer.
juce::AudioBuffer<float> stretchToLength (const juce::AudioBuffer<float>& clip,
                                          double sampleRate,
                                          double ratio,
                                          const std::atomic<bool>* cancelled = nullptr);

/// The most input samples (per channel) handed to the stretcher at once; a cancel is seen
/// between two such pieces.
constexpr int stretchChunkSamples = 4096;

/// The output length for `inputSamples` at `ratio`: max(1, round(n ÷ ratio)).
int stretchedLength (int inputSamples, double ratio) noexcept;

/// Bounds on one stretch result, so a tiny ratio cannot ask for gigabytes and a huge one cannot
/// hand the stretcher a time ratio such as 1e-9: at most `maxStretchFactor` times the clip's
/// length, at least the clip's length ÷ `maxStretchFactor`, and at most `maxStretchSeconds` of
/// audio at the clip's rate. The page's ratios (play-at tempo ÷ loop tempo) stay well inside.
constexpr int maxStretchFactor = 16;
constexpr double maxStretchSeconds = 600.0;

/// Whether stretching `inputSamples` at `sampleRate` by `ratio` stays inside those bounds (and
/// the ratio and rate are above 0 and finite). Any thread.
bool stretchWithinLimits (int inputSamples, double sampleRate, double ratio) noexcept;

} // namespace tamberlo
