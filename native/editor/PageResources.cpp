/*
 * Turns a request path into bytes and a MIME type. splitRequest checks and normalises the text for
 * both routes; proxyRequestFor maps the server paths to addresses, and serveLocal takes the rest
 * from the WAV callbacks or the embedded files. proxyRequestFor only describes an exchange, so a
 * caller can decide on one thread and run fetchProxied on another. Malformed text, a failed
 * exchange and an unknown name all end as an empty optional.
 */
#include "PageResources.h"

#include "EmbeddedResources.h"
#include "bridge/HttpTransfer.h"
#include "webview/Utf8.h"

#include <cstring>

namespace tamberlo
{

juce::String PageResources::mimeTypeFor (const juce::String& name)
{
    // The dot is part of each ending, so "app.mjs" does not match ".js" and the order of the
    // entries does not matter.
    static const std::pair<const char*, const char*> types[] = {
        { ".html", "text/html" },        { ".js", "text/javascript" }, { ".mjs", "text/javascript" },
        { ".wasm", "application/wasm" }, { ".css", "text/css" },       { ".svg", "image/svg+xml" },
        { ".png", "image/png" },         { ".woff2", "font/woff2" },   { ".wav", "audio/wav" },
        { ".json", "application/json" },
    };
    for (const auto& [ending, type] : types)
        if (name.endsWith (ending))
            return type;
    return "application/octet-stream";
}

std::optional<juce::MemoryBlock>
PageResources::fetch (const juce::URL& url, int timeoutMs, const std::atomic<bool>* cancelled)
{
    HttpTransfer transfer;
    // The argument true keeps the query parameters in the address; without it "?limit=200" would
    // be lost.
    transfer.url = url.toString (true);
    transfer.timeoutMs = timeoutMs;
    transfer.maxBodyBytes = maxBodyBytes;
    auto response = transfer.perform (cancelled);
    if (response.outcome != HttpTransfer::Outcome::ok)
        return std::nullopt;
    return std::move (response.body);
}

std::optional<PageResources::Resource> PageResources::fetchProxied (const ProxyRequest& request, const HttpGet& get)
{
    // Calling an empty std::function throws. The editor leaves httpGet unset, so serve() answers
    // nothing there for a proxied path.
    if (! get)
        return std::nullopt;
    auto body = get (request.url);
    if (! body.has_value())
        return std::nullopt;
    return Resource{ std::move (*body), request.mimeType };
}

std::optional<PageResources::Resource> PageResources::serve (const juce::String& pathWithQuery) const
{
    if (const auto request = proxyRequestFor (pathWithQuery))
        return fetchProxied (*request, sources.httpGet);
    return serveLocal (pathWithQuery);
}

namespace
{
    /// The path (leading "/" removed, "plugin.html" for the root) and the query of a request, or
    /// nothing when the text is not UTF-8: it arrives as bytes from the web view's process, and
    /// the framework's string functions would read past malformed text (see isSafeUtf8).
    std::optional<std::pair<juce::String, juce::String>> splitRequest (const juce::String& pathWithQuery)
    {
        const char* raw = pathWithQuery.toRawUTF8();
        if (! isSafeUtf8 (raw, std::strlen (raw)))
            return std::nullopt;
        // "/korvexapi/releases?limit=5" splits into "korvexapi/releases" and "limit=5". Without a
        // "?" the whole text is the path and the query is empty.
        auto path = pathWithQuery.upToFirstOccurrenceOf ("?", false, false);
        const auto query = pathWithQuery.fromFirstOccurrenceOf ("?", false, false);
        while (path.startsWithChar ('/'))
            path = path.substring (1);
        if (path.isEmpty())
            path = "plugin.html";
        return std::make_pair (path, query);
    }
} // namespace

std::optional<PageResources::ProxyRequest> PageResources::proxyRequestFor (const juce::String& pathWithQuery) const
{
    const auto request = splitRequest (pathWithQuery);
    if (! request.has_value())
        return std::nullopt;
    const auto& [path, query] = *request;

    if (path.startsWith ("korvexapi/"))
    {
        // "korvexapi/releases" alone becomes the base address plus "/releases?limit=200". A query
        // from the page replaces that default whole; it is not merged with it.
        auto address = sources.apiBaseUrl + "/" + path.fromFirstOccurrenceOf ("korvexapi/", false, false);
        if (query.isNotEmpty())
            address << "?" << query;
        else if (path == "korvexapi/releases")
            address << "?limit=200";
        return ProxyRequest{ juce::URL (address), path.contains ("preview-audio") ? "audio/mpeg" : "application/json" };
    }
    // The query is already split off, so "versions.json?x=1" matches too, and its query is
    // dropped.
    if (path == "korvexdl/versions.json")
        return ProxyRequest{ juce::URL (sources.downloadServerUrl + "/download/versions.json"), "application/json" };
    return std::nullopt;
}

std::optional<PageResources::Resource> PageResources::serveLocal (const juce::String& pathWithQuery) const
{
    const auto request = splitRequest (pathWithQuery);
    // Keeps a proxied path from being answered by an embedded file that happens to share its last
    // component.
    if (! request.has_value() || proxyRequestFor (pathWithQuery).has_value())
        return std::nullopt;
    const auto& path = request->first;

    if (path == "capture.wav" || path == "restore.wav")
    {
        const auto& source = path == "capture.wav" ? sources.captureWav : sources.restoreWav;
        // An unset callback counts as an empty block, so both cases answer nothing.
        auto bytes = source ? source() : juce::MemoryBlock();
        if (bytes.isEmpty())
            return std::nullopt;
        return Resource{ std::move (bytes), "audio/wav" };
    }

    // Folders are ignored: "js/app.js" and "app.js" find the same entry, so embedded files are
    // told apart by name alone. The two WAV names above must match the whole path instead.
    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    const auto* entry = resources::findByFileName (name.toRawUTF8());
    if (entry == nullptr)
        return std::nullopt;
    return Resource{ juce::MemoryBlock (entry->data, entry->size), mimeTypeFor (name) };
}

} // namespace tamberlo
