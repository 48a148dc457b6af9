/*
 * Runs a GET or a JSON POST through libcurl, with a new easy handle for each hop. Redirects are
 * followed by the loop in perform rather than by curl, so each target's origin is compared with
 * the first address's before a request goes to it. One deadline covers all hops, while writeBody
 * limits the body as it arrives and checkCancel polls the caller's flag. Every exit returns the
 * same Response, whose outcome starts as failed.
 */
#include "HttpTransfer.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace tamberlo
{
namespace
{
    // Carries the body limit into the C callback; overflowed lets perform tell a body that grew
    // too large from any other write error.
    struct Sink
    {
        juce::MemoryBlock* body;
        std::size_t limit;
        bool overflowed = false;
    };

    size_t writeBody (char* data, size_t size, size_t count, void* sinkPointer)
    {
        auto& sink = *static_cast<Sink*> (sinkPointer);
        const auto bytes = size * count;
        // The limit is inclusive and a chunk is taken whole or not at all: with a limit of 100 and
        // 90 bytes held, 10 more are accepted and 11 are refused.
        if (sink.body->getSize() + bytes > sink.limit)
        {
            sink.overflowed = true;
            return 0; // ends the transfer with CURLE_WRITE_ERROR
        }
        sink.body->append (data, bytes);
        return bytes;
    }

    // A nonzero result makes curl stop with CURLE_ABORTED_BY_CALLBACK; a null flag means the
    // transfer cannot be cancelled.
    int checkCancel (void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        const auto* cancelled = static_cast<const std::atomic<bool>*> (flag);
        return cancelled != nullptr && cancelled->load() ? 1 : 0;
    }

    struct EasyDeleter
    {
        void operator() (CURL* curl) const { curl_easy_cleanup (curl); }
    };
    struct ListDeleter
    {
        void operator() (curl_slist* list) const { curl_slist_free_all (list); }
    };
    struct UrlDeleter
    {
        void operator() (CURLU* url) const { curl_url_cleanup (url); }
    };

    // Copies one part of a parsed address, or returns an empty string when it is absent. curl
    // allocates the text, so it is released with curl_free after the copy.
    juce::String urlPart (CURLU* url, CURLUPart part, unsigned flags)
    {
        char* text = nullptr;
        if (curl_url_get (url, part, &text, flags) != CURLUE_OK || text == nullptr)
            return {};
        const juce::String result = juce::String::fromUTF8 (text);
        curl_free (text);
        return result;
    }
} // namespace

juce::String HttpTransfer::originOf (const juce::String& address)
{
    std::unique_ptr<CURLU, UrlDeleter> url (curl_url());
    if (url == nullptr || curl_url_set (url.get(), CURLUPART_URL, address.toRawUTF8(), 0) != CURLUE_OK)
        return {};
    const auto scheme = urlPart (url.get(), CURLUPART_SCHEME, 0).toLowerCase();
    const auto host = urlPart (url.get(), CURLUPART_HOST, 0).toLowerCase();
    // Fills in the scheme's default port, so an https address without a port compares equal to the
    // same host with 443 written out.
    const auto port = urlPart (url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if ((scheme != "http" && scheme != "https") || host.isEmpty() || port.isEmpty())
        return {};
    return scheme + "://" + host + ":" + port;
}

HttpTransfer::Response HttpTransfer::perform (const std::atomic<bool>* cancelled) const
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    const auto origin = originOf (url);
    Response response;
    if (origin.isEmpty())
        return response;

    auto address = url;
    bool posting = post;
    for (int redirects = 0;; ++redirects)
    {
        // Each hop gets only what is left: with 15000 ms in all and 4000 ms spent, the next hop
        // may take 11000. Zero must return here, because curl reads a zero time-out as no limit.
        const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        if (leftMs <= 0)
        {
            response.outcome = Outcome::timedOut;
            return response;
        }

        std::unique_ptr<CURL, EasyDeleter> curl (curl_easy_init());
        if (curl == nullptr)
            return response;
        auto* handle = curl.get();
        // Drops the body of the redirect just followed, so the limit and the result concern the
        // current hop alone.
        response.body.reset();
        Sink sink{ &response.body, maxBodyBytes };
        // "Expect:" turns off curl's 100-continue wait before a POST body.
        std::unique_ptr<curl_slist, ListDeleter> headers (curl_slist_append (nullptr, "Expect:"));
        // Append returns the head of the same list, so ownership is released first; otherwise
        // reset would free the list it was just given.
        if (posting)
            headers.reset (curl_slist_append (headers.release(), "Content-Type: application/json"));

        curl_easy_setopt (handle, CURLOPT_URL, address.toRawUTF8());
        curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, 0L); // followed below, after the origin check
        // Keeps curl from using signals for time-outs, which matters because transfers run on
        // worker threads.
        curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (handle, CURLOPT_TIMEOUT_MS, (long) leftMs);
        // Refuses a body whose announced length is too large; writeBody catches one that arrives
        // without a length.
        curl_easy_setopt (handle, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) maxBodyBytes);
        curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, &writeBody);
        curl_easy_setopt (handle, CURLOPT_WRITEDATA, &sink);
        // Progress reporting is off by default, and checkCancel would not be called without this.
        curl_easy_setopt (handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt (handle, CURLOPT_XFERINFOFUNCTION, &checkCancel);
        curl_easy_setopt (handle, CURLOPT_XFERINFODATA, cancelled);
        curl_easy_setopt (handle, CURLOPT_HTTPHEADER, headers.get());
        if (posting)
        {
            // The size must be set before the body, since COPYPOSTFIELDS copies that many bytes
            // during the call.
            curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) postBody.getNumBytesAsUTF8());
            curl_easy_setopt (handle, CURLOPT_COPYPOSTFIELDS, postBody.toRawUTF8());
        }

        const auto result = curl_easy_perform (handle);
        long status = 0;
        curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &status);
        response.status = (int) status;
        switch (result)
        {
            case CURLE_OK: break;
            case CURLE_OPERATION_TIMEDOUT: response.outcome = Outcome::timedOut; return response;
            case CURLE_FILESIZE_EXCEEDED: response.outcome = Outcome::tooLarge; return response;
            case CURLE_ABORTED_BY_CALLBACK: response.outcome = Outcome::cancelled; return response;
            case CURLE_WRITE_ERROR:
                response.outcome = sink.overflowed ? Outcome::tooLarge : Outcome::failed;
                return response;
            default: response.outcome = Outcome::failed; return response;
        }

        // The handle owns this string, so it is copied below before the handle is destroyed at the
        // end of the pass.
        char* location = nullptr;
        curl_easy_getinfo (handle, CURLINFO_REDIRECT_URL, &location);
        if (status < 300 || status > 399 || location == nullptr)
        {
            response.outcome = Outcome::ok;
            return response;
        }
        const auto next = juce::String::fromUTF8 (location);
        // With maxRedirects at 5, five redirects are followed and a sixth is refused; at 0 the
        // first one is. The refused answer keeps its status but loses its body.
        if (redirects >= maxRedirects || originOf (next) != origin)
        {
            response.body.reset();
            response.outcome = Outcome::redirectRefused;
            return response;
        }
        // As browsers do: 301, 302 and 303 continue with a GET, 307 and 308 repeat the POST.
        if (status == 301 || status == 302 || status == 303)
            posting = false;
        address = next;
    }
}

} // namespace tamberlo
