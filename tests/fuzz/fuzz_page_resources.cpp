// The resource provider's path handling: any path (and query) the web view asks for.
//
// Checks: a proxied request goes to the maker's server it belongs to, under its base address;
// a page file is one of the packed files; nothing else is answered.

#include "EmbeddedResources.h"
#include "FuzzSupport.h"
#include "editor/PageResources.h"

#include <cstring>

namespace
{
const juce::String apiBase ("https://api.example.test");
const juce::String downloadBase ("https://download.example.test");
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // As the web view makes the path from the bytes its helper sends.
    const auto path = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    int requests = 0;
    tamberlo::PageResources::Sources sources;
    sources.apiBaseUrl = apiBase;
    sources.downloadServerUrl = downloadBase;
    sources.captureWav = [] { return juce::MemoryBlock ("capture", 7); };
    sources.restoreWav = [] { return juce::MemoryBlock(); };
    sources.httpGet = [&requests] (const juce::URL& url) -> std::optional<juce::MemoryBlock>
    {
        ++requests;
        const auto address = url.toString (true);
        FUZZ_CHECK (address.startsWith (apiBase + "/") || address.startsWith (downloadBase + "/"));
        FUZZ_CHECK (url.getDomain() == "api.example.test" || url.getDomain() == "download.example.test");
        return juce::MemoryBlock ("proxied", 7);
    };
    const tamberlo::PageResources resources (std::move (sources));

    const auto answer = resources.serve (path);
    const char* raw = path.toRawUTF8();
    if (! juce::CharPointer_UTF8::isValidString (raw, (int) std::strlen (raw)))
    {
        FUZZ_CHECK (! answer.has_value() && requests == 0);
        return 0;
    }
    FUZZ_CHECK (requests <= 1);
    // What the editor proxies on its worker is exactly what serve() fetched, and never a local file.
    const auto proxied = resources.proxyRequestFor (path);
    FUZZ_CHECK (proxied.has_value() == (requests == 1));
    FUZZ_CHECK (! (proxied.has_value() && resources.serveLocal (path).has_value()));
    if (! answer.has_value() || requests == 1)
        return 0;
    FUZZ_CHECK (answer->mimeType.isNotEmpty());
    if (answer->data == juce::MemoryBlock ("capture", 7))
        return 0;
    // A packed page file: found by its name in the table, bytes as packed.
    auto name = path.upToFirstOccurrenceOf ("?", false, false).fromLastOccurrenceOf ("/", false, false);
    if (name.isEmpty())
        name = "plugin.html";
    const auto* entry = tamberlo::resources::findByFileName (name.toRawUTF8());
    FUZZ_CHECK (entry != nullptr);
    FUZZ_CHECK (answer->data == juce::MemoryBlock (entry->data, entry->size));
    return 0;
}
