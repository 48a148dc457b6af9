#include "PageResources.h"

#include "EmbeddedResources.h"
#include "webview/Utf8.h"

#include <cstring>

namespace tamberlo
{

juce::String PageResources::mimeTypeFor (const juce::String& name)
{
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

std::optional<juce::MemoryBlock> PageResources::fetch (const juce::URL& url)
{
    auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                             .withConnectionTimeoutMs (connectTimeoutMs));
    if (stream == nullptr)
        return std::nullopt;
    juce::MemoryBlock body;
    stream->readIntoMemoryBlock (body);
    return body;
}

std::optional<PageResources::Resource> PageResources::proxy (const juce::String& address,
                                                             const juce::String& mimeType) const
{
    if (! sources.httpGet)
        return std::nullopt;
    auto body = sources.httpGet (juce::URL (address));
    if (! body.has_value())
        return std::nullopt;
    return Resource{ std::move (*body), mimeType };
}

std::optional<PageResources::Resource> PageResources::serve (const juce::String& pathWithQuery) const
{
    // The path arrives as bytes from the web view's process; text that is not UTF-8 is answered
    // with nothing (the framework's string functions would read past it, see isSafeUtf8).
    const char* raw = pathWithQuery.toRawUTF8();
    if (! isSafeUtf8 (raw, std::strlen (raw)))
        return std::nullopt;

    auto path = pathWithQuery.upToFirstOccurrenceOf ("?", false, false);
    const auto query = pathWithQuery.fromFirstOccurrenceOf ("?", false, false);
    while (path.startsWithChar ('/'))
        path = path.substring (1);
    if (path.isEmpty())
        path = "plugin.html";

    if (path.startsWith ("korvexapi/"))
    {
        auto address = sources.apiBaseUrl + "/" + path.fromFirstOccurrenceOf ("korvexapi/", false, false);
        if (query.isNotEmpty())
            address << "?" << query;
        else if (path == "korvexapi/releases")
            address << "?limit=200";
        return proxy (address, path.contains ("preview-audio") ? "audio/mpeg" : "application/json");
    }

    if (path == "korvexdl/versions.json")
        return proxy (sources.downloadServerUrl + "/download/versions.json", "application/json");

    if (path == "capture.wav" || path == "restore.wav")
    {
        const auto& source = path == "capture.wav" ? sources.captureWav : sources.restoreWav;
        auto bytes = source ? source() : juce::MemoryBlock();
        if (bytes.isEmpty())
            return std::nullopt;
        return Resource{ std::move (bytes), "audio/wav" };
    }

    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    const auto* entry = resources::findByFileName (name.toRawUTF8());
    if (entry == nullptr)
        return std::nullopt;
    return Resource{ juce::MemoryBlock (entry->data, entry->size), mimeTypeFor (name) };
}

} // namespace tamberlo
