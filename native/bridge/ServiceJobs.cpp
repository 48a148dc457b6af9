#include "ServiceJobs.h"

#include "BridgeRecord.h"
#include "TimeStretch.h"
#include "WavBridgeCodec.h"

#include <new>

namespace tamberlo
{

juce::var StretchJob::run() const
{
    if (clip == nullptr || ! stretchWithinLimits (clip->getNumSamples(), sampleRate, ratio))
        return badRequest (reqId);
    try
    {
        const auto stretched = stretchToLength (*clip, sampleRate, ratio);
        const auto base64 =
            stretched.getNumSamples() > 0 ? encodeFloatWavBase64 (stretched, sampleRate) : juce::String();
        return makeRecord ({ { "reqId", reqId }, { "base64", base64 } });
    }
    catch (const std::bad_alloc&)
    {
        // The job's thread has no handler of its own; a clip too large for memory is answered
        // as a request that cannot be stretched instead of ending the host.
        return badRequest (reqId);
    }
}

juce::var StretchJob::badRequest (const juce::String& reqId)
{
    return makeRecord ({ { "reqId", reqId }, { "error", "bad request" } });
}

juce::var SampleReadJob::run() const
{
    const auto answer = [this] (const char* field, const juce::String& value) {
        return makeRecord ({ { "id", id }, { field, value } });
    };

    static const juce::StringArray audioExtensions{ "wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a" };
    // Only absolute paths: a relative one would be read against whatever folder the host runs in.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return answer ("error", "not found");
    const juce::File file (path);
    if (! audioExtensions.contains (file.getFileExtension().fromFirstOccurrenceOf (".", false, false), true)
        || ! file.exists() || file.isDirectory())
        return answer ("error", "not found");
    if (file.getSize() > maxBytes)
        return answer ("error", "too large");

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return answer ("error", "unreadable");
    return answer ("base64", juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));
}

juce::var ApiPostJob::run() const
{
    int status = 0;
    juce::String body;
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                             .withExtraHeaders ("Content-Type: application/json")
                             .withConnectionTimeoutMs (connectionTimeoutMs)
                             .withStatusCode (&status);
    if (auto stream = url.withPOSTData (json).createInputStream (options))
        body = stream->readEntireStreamAsString();
    return makeRecord ({ { "reqId", reqId }, { "status", status }, { "body", body } });
}

std::optional<juce::URL> ApiPostJob::urlFor (const juce::String& baseUrl, const juce::String& path)
{
    if (! path.startsWith ("/plugin/"))
        return std::nullopt;
    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '\\' || *p <= ' ' || *p == 0x7f)
            return std::nullopt;

    // Segments are checked both as sent and decoded, so "%2e%2e" cannot climb out either.
    const auto pathOnly = path.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    for (const auto& text : { pathOnly, juce::URL::removeEscapeChars (pathOnly) })
        for (const auto& segment : juce::StringArray::fromTokens (text, "/", {}))
            if (segment == "..")
                return std::nullopt;

    const juce::URL base (baseUrl);
    const juce::URL url (baseUrl + path);
    if (url.getDomain() != base.getDomain() || url.getPort() != base.getPort() || ! url.isWellFormed())
        return std::nullopt;
    return url;
}

} // namespace tamberlo
