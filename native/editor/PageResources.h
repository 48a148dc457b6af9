#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace tamberlo
{

/// The answers behind the web view's resource root: the packed page files by file name, the
/// input capture and the restored loop, and two proxies to the maker's servers.
///
/// Message thread (the web view asks synchronously; a proxied request blocks for its transfer).
class PageResources
{
public:
    struct Resource
    {
        juce::MemoryBlock data;
        juce::String mimeType;
    };

    /// GETs a URL with an 8000 ms connection time-out; nothing when no stream opens. Any HTTP
    /// status counts: an error page is passed on as the body.
    using HttpGet = std::function<std::optional<juce::MemoryBlock> (const juce::URL&)>;

    struct Sources
    {
        juce::String apiBaseUrl;                       ///< no trailing "/"
        juce::String downloadServerUrl;                ///< no trailing "/"
        std::function<juce::MemoryBlock()> captureWav; ///< empty block: no take
        std::function<juce::MemoryBlock()> restoreWav; ///< empty block: nothing stored
        HttpGet httpGet;
    };

    explicit PageResources (Sources sourcesToUse) : sources (std::move (sourcesToUse)) {}

    /// Answers a request path relative to the root, with any "?query" still attached.
    std::optional<Resource> serve (const juce::String& pathWithQuery) const;

    /// The MIME type for a file name, by its ending (case-sensitive).
    static juce::String mimeTypeFor (const juce::String& name);

    /// The default HttpGet: the framework's URL stream, 8000 ms to connect, its default redirects.
    static std::optional<juce::MemoryBlock> fetch (const juce::URL& url);

    static constexpr int connectTimeoutMs = 8000;

private:
    std::optional<Resource> proxy (const juce::String& address, const juce::String& mimeType) const;

    Sources sources;
};

} // namespace tamberlo
