#include "ServiceJobs.h"

#include "HttpTransfer.h"
#include "TimeStretch.h"
#include "codec/BridgeRecord.h"
#include "codec/WavBridgeCodec.h"
#include "webview/Utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace tamberlo
{

juce::var StretchJob::run (const std::atomic<bool>* cancelled) const
{
    if (clip == nullptr || ! stretchWithinLimits (clip->getNumSamples(), sampleRate, ratio))
        return badRequest (reqId);
    try
    {
        const auto stretched = stretchToLength (*clip, sampleRate, ratio, cancelled);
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

juce::var StretchJob::busy (const juce::String& reqId)
{
    return makeRecord ({ { "reqId", reqId }, { "error", "busy" } });
}

namespace
{
    /// Closes a descriptor when it goes.
    struct Descriptor
    {
        int fd;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
    };

    /// Reads up to `limit` + 1 bytes from `fd` in chunks, stopping early when cancelled; false on a
    /// read error or a cancel.
    bool readAll (int fd, juce::int64 limit, juce::MemoryBlock& bytes, const std::atomic<bool>* cancelled)
    {
        constexpr size_t chunkBytes = 1 << 20;
        juce::MemoryOutputStream out (bytes, false);
        juce::HeapBlock<char> chunk (chunkBytes);
        while (out.getDataSize() <= (size_t) limit)
        {
            if (cancelled != nullptr && cancelled->load())
                return false;
            const auto n = ::read (fd, chunk.get(), chunkBytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            out.write (chunk.get(), (size_t) n);
        }
        out.flush();
        return true;
    }
} // namespace

juce::var SampleReadJob::run (const std::atomic<bool>* cancelled) const
{
    const auto answer = [this] (const char* field, const juce::String& value) {
        return makeRecord ({ { "id", id }, { field, value } });
    };

    static const juce::StringArray audioExtensions{ "wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a" };
    // Only absolute paths: a relative one would be read against whatever folder the host runs in.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return answer ("error", "not found");
    const juce::File file (path);
    if (! audioExtensions.contains (file.getFileExtension().fromFirstOccurrenceOf (".", false, false), true))
        return answer ("error", "not found");

    // Non-blocking, so a FIFO opens without waiting for a writer; judged by what was opened.
    const Descriptor descriptor{ ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) };
    struct stat info = {};
    if (descriptor.fd < 0 || ::fstat (descriptor.fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return answer ("error", "not found");
    if ((juce::int64) info.st_size > maxBytes)
        return answer ("error", "too large");

    juce::MemoryBlock bytes;
    if (! readAll (descriptor.fd, maxBytes, bytes, cancelled))
        return answer ("error", "unreadable");
    if ((juce::int64) bytes.getSize() > maxBytes) // it grew while being read
        return answer ("error", "too large");
    return answer ("base64", juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));
}

juce::var SampleReadJob::busy (const juce::String& id) { return makeRecord ({ { "id", id }, { "error", "busy" } }); }

juce::var ApiPostJob::run (const std::atomic<bool>* cancelled) const
{
    HttpTransfer transfer;
    transfer.url = url.toString (true);
    transfer.post = true;
    transfer.postBody = json;
    transfer.timeoutMs = timeoutMs;
    transfer.maxBodyBytes = maxBodyBytes;
    const auto response = transfer.perform (cancelled);
    if (response.outcome != HttpTransfer::Outcome::ok)
        return noResponse (reqId);
    // The body becomes text only when it is UTF-8 (see isSafeUtf8); otherwise it is left empty.
    const auto* text = static_cast<const char*> (response.body.getData());
    const auto size = response.body.getSize();
    const auto body = isSafeUtf8 (text, size) ? juce::String::fromUTF8 (text, (int) size) : juce::String();
    return makeRecord ({ { "reqId", reqId }, { "status", response.status }, { "body", body } });
}

juce::var ApiPostJob::noResponse (const juce::String& reqId)
{
    return makeRecord ({ { "reqId", reqId }, { "status", 0 }, { "body", "" } });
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
