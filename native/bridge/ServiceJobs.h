#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace tamberlo
{

/// The native services that run on a background thread. Each job holds its own copies of its
/// inputs and builds the record it answers with; the editor emits it on the message thread.

/// Time-stretches a decoded clip to max(1, round(n ÷ ratio)) samples and answers
/// "zkStretchResult" {"reqId", "base64": a 32-bit float WAV, empty when it cannot be written};
/// a result beyond stretchWithinLimits, or one that does not fit in memory, answers
/// {"reqId", "error": "bad request"}.
struct StretchJob
{
    juce::String reqId;
    std::shared_ptr<const juce::AudioBuffer<float>> clip;
    double sampleRate = 0.0;
    double ratio = 0.0;

    juce::var run() const;

    /// The immediate answer to a request that cannot be stretched.
    static juce::var badRequest (const juce::String& reqId);
};

/// Reads an audio file by its absolute path and answers "zkSampleData" {"id", and "base64" with
/// the file's bytes or "error": "not found" (not an audio extension, not absolute, missing, a
/// folder), "too large" (over 250 MiB) or "unreadable"}.
struct SampleReadJob
{
    static constexpr juce::int64 maxBytes = 262'144'000;

    juce::String id;
    juce::String path;

    juce::var run() const;
};

/// POSTs JSON text to the maker's API server and answers "zkApiResult" {"reqId", "status" (0
/// without a response), "body" (empty without a connection)}.
struct ApiPostJob
{
    static constexpr int connectionTimeoutMs = 10000;

    juce::String reqId;
    juce::URL url;
    juce::String json;

    juce::var run() const;

    /// The address for `path` under `baseUrl`, or nothing for a path the page may not post to:
    /// one outside "/plugin/" (case-sensitive), with a ".." segment (also percent-encoded), a
    /// backslash, whitespace or control characters, or one that would reach another server.
    static std::optional<juce::URL> urlFor (const juce::String& baseUrl, const juce::String& path);
};

} // namespace tamberlo
