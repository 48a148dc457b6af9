#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <optional>

namespace tamberlo
{

/// The native services that run on a background thread (the editor's job pool). Each job holds
/// its own copies of its inputs and builds the record it answers with; the editor emits it on the
/// message thread. Jobs that can wait (a file read, a network exchange) take the pool's cancel
/// flag and return early, with their failure answer, once it is set.

/// Time-stretches a decoded clip to max(1, round(n ÷ ratio)) samples and answers
/// "zkStretchResult" {"reqId", "base64": a 32-bit float WAV, empty when it cannot be written};
/// a result beyond stretchWithinLimits, or one that does not fit in memory, answers
/// {"reqId", "error": "bad request"}. `cancelled`, when given, is read between the stretcher's
/// pieces; once set the stretch stops early (its answer is then empty and not sent).
struct StretchJob
{
    juce::String reqId;
    std::shared_ptr<const juce::AudioBuffer<float>> clip;
    double sampleRate = 0.0;
    double ratio = 0.0;

    juce::var run (const std::atomic<bool>* cancelled = nullptr) const;

    /// The immediate answer to a request that cannot be stretched.
    static juce::var badRequest (const juce::String& reqId);
    /// The immediate answer when the job pool is full: {"reqId", "error": "busy"}.
    static juce::var busy (const juce::String& reqId);
};

/// Reads an audio file by its absolute path and answers "zkSampleData" {"id", and "base64" with
/// the file's bytes or "error": "not found" (not an audio extension, not absolute, missing, or
/// not a regular file once symbolic links are followed: a folder, a FIFO, a device, a socket),
/// "too large" (over 250 MiB) or "unreadable" (also when cancelled)}.
///
/// The file is opened without blocking (a FIFO never waits for a writer) and judged by its open
/// descriptor, so a file swapped after the checks is never read as something else.
struct SampleReadJob
{
    static constexpr juce::int64 maxBytes = 262'144'000;

    juce::String id;
    juce::String path;

    juce::var run (const std::atomic<bool>* cancelled = nullptr) const;

    /// The immediate answer when the job pool is full: {"id", "error": "busy"}.
    static juce::var busy (const juce::String& id);
};

/// POSTs JSON text to the maker's API server and answers "zkApiResult" {"reqId", "status" (0
/// without a response), "body" (empty without a complete response)}. The exchange is bounded
/// (HttpTransfer): `timeoutMs` in all, a body of at most `maxBodyBytes`, redirects only on the
/// API server; beyond those, or when cancelled, it answers status 0 and an empty body.
struct ApiPostJob
{
    static constexpr int defaultTimeoutMs = 30000;
    static constexpr std::size_t maxBodyBytes = 16 * 1024 * 1024;

    juce::String reqId;
    juce::URL url;
    juce::String json;
    int timeoutMs = defaultTimeoutMs;

    juce::var run (const std::atomic<bool>* cancelled = nullptr) const;

    /// The answer without a response: {"reqId", "status": 0, "body": ""} (also when the pool is
    /// full).
    static juce::var noResponse (const juce::String& reqId);

    /// The address for `path` under `baseUrl`, or nothing for a path the page may not post to:
    /// one outside "/plugin/" (case-sensitive), with a ".." segment (also percent-encoded), a
    /// backslash, whitespace or control characters, or one that would reach another server.
    static std::optional<juce::URL> urlFor (const juce::String& baseUrl, const juce::String& path);
};

} // namespace tamberlo
