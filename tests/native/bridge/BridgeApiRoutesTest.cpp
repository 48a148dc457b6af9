// The bridge's "apiPost": paths kept under "/plugin/", the exchange with the maker's API server, and a hanging call at
// closing.

#include "BridgeFixture.h"
#include "LocalHttpServer.h"
#include "bridge/ServiceJobs.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace tamberlo;
using namespace tamberlo::test;

TEST (BridgeDispatch, ApiPathsThatCouldLeaveThePluginFolderAreRefused)
{
    const juce::String base ("https://api.example.com");
    // The refused paths lack the exact "/plugin/" prefix (the slash and the case both count),
    // climb out with "..", plain or percent-encoded in either case, or hold a backslash, a space
    // or a line break that would start a new header.
    for (const auto* path :
         { "/plugin", "/Plugin/x", "plugin/x", "/plugin/../admin", "/plugin/a/../../x", "/plugin/%2e%2e/admin",
           "/plugin/%2E%2e/x", "/plugin/a\\b", "/plugin/a b", "/plugin/a\r\nX-Evil: 1", "" })
        EXPECT_FALSE (ApiPostJob::urlFor (base, path).has_value()) << path;
    // Single dots and a query string are allowed, so the rule against ".." must not grow into a
    // ban on dots. The bare folder "/plugin/" is accepted while "/plugin" is not.
    for (const auto* path : { "/plugin/", "/plugin/describe", "/plugin/a/b?x=1", "/plugin/v1.2/x" })
    {
        const auto url = ApiPostJob::urlFor (base, path);
        ASSERT_TRUE (url.has_value()) << path;
        EXPECT_EQ (url->getDomain(), "api.example.com");
    }

    Bridge bridge;
    bridge.send (R"({"type": "apiPost", "reqId": "a", "path": "/plugin", "json": "{}"})");
    bridge.send (R"({"type": "apiPost", "reqId": "b", "path": "/plugin/../x", "json": "{}"})");
    // Checked straight after sending, before messages are pumped, so a request that started and
    // finished quickly could not hide.
    EXPECT_EQ (SablewickEditor::backgroundAnswersInFlight(), 0) << "no request started";
    // A refused path gets no answer at all, unlike an unreachable server, which is answered with
    // status 0.
    EXPECT_TRUE (bridge.awaitAnswers ("zkApiResult").empty());
}

namespace
{
/// A one-request HTTP server on a local port: records what it received and answers with
/// `status` and `body`.
struct OneShotServer : juce::Thread
{
    juce::StreamingSocket listener;
    juce::String received;
    int status;
    juce::String body;

    OneShotServer (int statusToSend, juce::String bodyToSend)
        : juce::Thread ("test server"), status (statusToSend), body (std::move (bodyToSend))
    {
        // Port 0 lets the system choose a free one. Binding happens in the constructor, so port()
        // is valid as soon as the object exists, before the thread accepts anything.
        listener.createListener (0, "127.0.0.1");
        startThread();
    }
    ~OneShotServer() override
    {
        // Closing comes first because run() may still be waiting for a connection; that wait then
        // returns null and the thread can end.
        listener.close();
        stopThread (2000);
    }
    int port() const { return listener.getBoundPort(); }

    void run() override
    {
        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
        if (client == nullptr)
            return;
        char buffer[4096];
        // A request may arrive in several pieces, so reading goes on until the header's blank line
        // and the announced body are in. Each break, including the one after two seconds of
        // silence, still leads to the reply below.
        while (! threadShouldExit())
        {
            if (client->waitUntilReady (true, 2000) != 1)
                break;
            const int n = client->read (buffer, sizeof (buffer), false);
            if (n <= 0)
                break;
            received += juce::String::fromUTF8 (buffer, n);
            const auto headerEnd = received.indexOf ("\r\n\r\n");
            if (headerEnd >= 0)
            {
                // getIntValue stops at the first non-digit, so the rest of the request after the
                // number does no harm. Without the header the result is 0 and the request counts
                // as complete at the blank line.
                const int length = received.fromFirstOccurrenceOf ("Content-Length:", false, true).trim().getIntValue();
                // Counts characters, which equals bytes for ASCII bodies such as the 16-character
                // {"text":"rolls"}.
                if (received.length() - (headerEnd + 4) >= length)
                    break;
            }
        }
        const auto reply = "HTTP/1.1 " + juce::String (status) + " Whatever\r\nContent-Length: "
                           + juce::String (body.getNumBytesAsUTF8()) + "\r\nConnection: close\r\n\r\n" + body;
        client->write (reply.toRawUTF8(), (int) reply.getNumBytesAsUTF8());
    }
};

// Points the API base at a test server for as long as the object lives. The variable belongs to
// the whole process and is removed at the end, not put back to an earlier value. Declaring it
// before the Bridge keeps it set until the Bridge is gone.
struct ApiBase
{
    explicit ApiBase (const juce::String& url) { setenv ("TAMBERLO_API_BASE_URL", url.toRawUTF8(), 1); }
    ~ApiBase() { unsetenv ("TAMBERLO_API_BASE_URL"); }
};
} // namespace

TEST (BridgeDispatch, ApiPostSendsTheJsonAndAnswersStatusAndBody)
{
    OneShotServer server (201, R"({"fill":"ok"})");
    const ApiBase base ("http://127.0.0.1:" + juce::String (server.port()));
    Bridge bridge;
    bridge.send (R"({"type": "apiPost", "reqId": "q1", "path": "/plugin/describe", "json": "{\"text\":\"rolls\"}"})");
    const auto answers = bridge.awaitAnswers ("zkApiResult");
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0].record["reqId"].toString(), "q1");
    EXPECT_EQ ((int) answers[0].record["status"], 201);
    EXPECT_EQ (answers[0].record["body"].toString(), R"({"fill":"ok"})");
    // The server thread writes `received` without a lock, so it has to be stopped before the text
    // is read here.
    server.stopThread (2000);
    EXPECT_TRUE (server.received.startsWith ("POST /plugin/describe HTTP/1.1")) << server.received;
    EXPECT_TRUE (server.received.containsIgnoreCase ("Content-Type: application/json"));
    // The message's "json" field is a string; its content is sent as the body, without the
    // escaping it had inside the message.
    EXPECT_TRUE (server.received.endsWith (R"({"text":"rolls"})"));
}

TEST (BridgeDispatch, ApiPostToAnUnreachableServerAnswersStatusZero)
{
    // Binds a port and lets it go again, which gives an address where nothing should be listening.
    int port = 0;
    {
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        port = probe.getBoundPort();
    }
    const ApiBase base ("http://127.0.0.1:" + juce::String (port));
    Bridge bridge;
    bridge.send (R"({"type": "apiPost", "reqId": "q2", "path": "/plugin/x"})");
    const auto answers = bridge.awaitAnswers ("zkApiResult");
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ ((int) answers[0].record["status"], 0);
    EXPECT_EQ (answers[0].record["body"].toString(), "");
}

TEST (BridgeDispatch, ClosingTheEditorCancelsASlowJobWithinABoundedWait)
{
    LocalHttpServer silent; // accepts and never answers
    const ApiBase base (silent.base());
    Bridge bridge;
    bridge.send (R"({"type": "apiPost", "reqId": "slow", "path": "/plugin/describe", "json": "{}"})");
    // Waits for the connection, so that the editor is closed during a running request and not
    // before one has begun.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return silent.accepted() == 1; }, 10000)) << "the job is under way";

    const auto start = std::chrono::steady_clock::now();
    bridge.editor.reset();
    const auto closedSec = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    EXPECT_LT (closedSec, 3.0);
    // The count is allowed to reach zero after the editor has gone, while messages are still
    // pumped.
    EXPECT_TRUE (pumpMessagesUntil ([] { return SablewickEditor::backgroundAnswersInFlight() == 0; }, 5000));
    // The cancelled job must not deliver an answer to the closed editor's page.
    EXPECT_TRUE (bridge.events.empty());
    std::printf ("[ figures ] closing the editor during a hanging API call: %.0f ms\n", closedSec * 1000);
}
