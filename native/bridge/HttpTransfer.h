#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>

namespace tamberlo
{

/// One bounded HTTP exchange with the maker's servers, for the jobs that run on a worker: a
/// total time-out (connection, redirects and body together), a body limit, redirects only to the
/// same scheme, host and port as the first address, and a cancel flag the transfer polls at
/// least once a second. Only http and https are spoken.
///
/// Worker threads only: `perform` blocks for up to `timeoutMs` (plus about a second to notice a
/// cancel).
struct HttpTransfer
{
    enum class Outcome
    {
        ok,              ///< a response arrived (any status); `body` holds it
        failed,          ///< no connection, a broken transfer, a bad address
        timedOut,        ///< `timeoutMs` passed first
        tooLarge,        ///< the body passed `maxBodyBytes`
        redirectRefused, ///< a redirect to another server, or more than `maxRedirects`
        cancelled,       ///< the cancel flag was set
    };

    struct Response
    {
        Outcome outcome = Outcome::failed;
        int status = 0; ///< the last HTTP status received, 0 without one
        juce::MemoryBlock body;
    };

    juce::String url;
    /// POSTs `postBody` with "Content-Type: application/json" when set; GET otherwise.
    bool post = false;
    juce::String postBody;
    int timeoutMs = 15000;
    std::size_t maxBodyBytes = 64 * 1024 * 1024;
    int maxRedirects = 5;

    Response perform (const std::atomic<bool>* cancelled = nullptr) const;

    /// "scheme://host:port" of an absolute http(s) address (the port made explicit), or empty.
    static juce::String originOf (const juce::String& url);
};

} // namespace tamberlo
