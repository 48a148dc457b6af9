#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

namespace tamberlo
{

/// The answers behind the web view's resource root: the packed page files by file name, the
/// input capture and the restored loop, and two proxies to the maker's servers.
///
/// `serveLocal` and `proxyRequestFor` answer at once (message thread). A proxied request is a
/// network exchange: `fetchProxied` blocks for it and runs on a worker (the editor's proxy pool);
/// `serve` does both in one call, blocking, for tests and fuzzing.
class PageResources
{
public:
    struct Resource
    {
        juce::MemoryBlock data;
        juce::String mimeType;
    };

    /// GETs a URL; nothing when no complete response arrives. Any HTTP status counts: an error
    /// page is passed on as the body. Blocks: worker threads.
    using HttpGet = std::function<std::optional<juce::MemoryBlock> (const juce::URL&)>;

    /// A path that goes to one of the maker's servers: the address and the MIME type to answer.
    struct ProxyRequest
    {
        juce::URL url;
        juce::String mimeType;
    };

    struct Sources
    {
        juce::String apiBaseUrl;                       ///< no trailing "/"
        juce::String downloadServerUrl;                ///< no trailing "/"
        std::function<juce::MemoryBlock()> captureWav; ///< empty block: no take
        std::function<juce::MemoryBlock()> restoreWav; ///< empty block: nothing stored
        HttpGet httpGet;
    };

    explicit PageResources (Sources sourcesToUse) : sources (std::move (sourcesToUse)) {}

    /// Answers a request path relative to the root, with any "?query" still attached; a proxied
    /// path through `Sources::httpGet`, blocking for the exchange.
    std::optional<Resource> serve (const juce::String& pathWithQuery) const;

    /// The proxied exchange a path asks for, or nothing for every other path (and for a path that
    /// is not UTF-8). Any thread.
    std::optional<ProxyRequest> proxyRequestFor (const juce::String& pathWithQuery) const;

    /// The answer for a path that is not proxied (nothing for a proxied one). Message thread.
    std::optional<Resource> serveLocal (const juce::String& pathWithQuery) const;

    /// Runs a proxied exchange through `get`: the body with the request's MIME type, or nothing.
    /// Blocks: worker threads.
    static std::optional<Resource> fetchProxied (const ProxyRequest& request, const HttpGet& get);

    /// The MIME type for a file name, by its ending (case-sensitive).
    static juce::String mimeTypeFor (const juce::String& name);

    /// The default HttpGet: a bounded exchange (HttpTransfer) of at most `timeoutMs` in all and a
    /// body of at most `maxBodyBytes`, redirects only on the server asked; nothing when it fails,
    /// times out, grows too large, leaves the server or `cancelled` is set. Blocks: worker threads.
    static std::optional<juce::MemoryBlock>
    fetch (const juce::URL& url, int timeoutMs = proxyTimeoutMs, const std::atomic<bool>* cancelled = nullptr);

    /// The whole exchange, connection and redirects included, must end within this.
    static constexpr int proxyTimeoutMs = 15000;
    /// The largest proxied body (release lists and loop previews are far smaller).
    static constexpr std::size_t maxBodyBytes = 64 * 1024 * 1024;

private:
    Sources sources;
};

} // namespace tamberlo
