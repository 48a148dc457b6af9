#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tamberlo::test
{

/// An HTTP stub on 127.0.0.1 for the tests: each connection's request head is read and given to
/// `answer`, whose text is written back before the connection closes; no text (the default)
/// holds the connection open without a word until the server stops. Connections are taken one at
/// a time on the server's thread; the destructor closes every one and joins the thread.
class LocalHttpServer : private juce::Thread
{
public:
    using Answer = std::function<std::optional<juce::String> (const juce::String& requestHead)>;

    explicit LocalHttpServer (Answer answerToUse = {})
        : juce::Thread ("local http stub"), answer (std::move (answerToUse))
    {
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LocalHttpServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    int port() const { return listener.getBoundPort(); }
    juce::String base() const { return "http://127.0.0.1:" + juce::String (port()); }
    /// Connections accepted so far. Any thread.
    int accepted() const noexcept { return acceptedCount.load(); }

private:
    void run() override
    {
        std::vector<std::unique_ptr<juce::StreamingSocket>> held;
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                break;
            ++acceptedCount;
            juce::String head;
            char buffer[4096];
            while (! head.contains ("\r\n\r\n") && client->waitUntilReady (true, 2000) == 1)
            {
                const int n = client->read (buffer, sizeof (buffer), false);
                if (n <= 0)
                    break;
                head += juce::String::fromUTF8 (buffer, n);
            }
            const auto reply = answer ? answer (head) : std::nullopt;
            if (! reply.has_value())
            {
                held.push_back (std::move (client));
                continue;
            }
            client->write (reply->toRawUTF8(), (int) reply->getNumBytesAsUTF8());
            client->close();
        }
    }

    juce::StreamingSocket listener;
    Answer answer;
    std::atomic<int> acceptedCount{ 0 };
};

/// An HTTP/1.1 response with a body and the given extra header lines ("Name: value\r\n" each).
inline juce::String httpResponse (int status, const juce::String& body, const juce::String& headers = {})
{
    return "HTTP/1.1 " + juce::String (status) + " Stub\r\n" + headers + "Content-Length: "
           + juce::String ((int) body.getNumBytesAsUTF8()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace tamberlo::test
