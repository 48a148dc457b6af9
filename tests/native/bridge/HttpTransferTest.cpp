/*
 * Runs HttpTransfer against stub servers on this machine and checks how each transfer ends:
 * complete, timed out, cancelled, too large or with a refused redirect. A stub without an answer
 * function accepts the connection and stays silent, which gives the timeout and cancel tests
 * something to wait on; the one with a function picks its response by the request's path. The last
 * test needs no server and checks how an address is reduced to its origin.
 */
#include "bridge/HttpTransfer.h"
#include "LocalHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tamberlo;
using namespace tamberlo::test;

namespace
{
// Uses the steady clock, so a change of the system time during a test cannot shift the result.
double msSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST (HttpTransfer, ASilentServerTimesOutWithinTheTotalTime)
{
    LocalHttpServer silent;
    HttpTransfer transfer;
    transfer.url = silent.base() + "/releases";
    transfer.timeoutMs = 800;
    const auto start = std::chrono::steady_clock::now();
    const auto response = transfer.perform();
    const auto elapsedMs = msSince (start);
    EXPECT_EQ (response.outcome, HttpTransfer::Outcome::timedOut);
    EXPECT_EQ (silent.accepted(), 1);
    // The lower bound allows 20 ms for timer rounding under the 800 ms timeout; the upper one
    // leaves room for a busy machine.
    EXPECT_GE (elapsedMs, 780.0);
    EXPECT_LT (elapsedMs, 2500.0);
}

TEST (HttpTransfer, ACancelEndsAWaitingTransferWithinASecond)
{
    LocalHttpServer silent;
    std::atomic<bool> cancelled{ false };
    std::thread canceller (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            cancelled = true;
        });
    HttpTransfer transfer;
    transfer.url = silent.base() + "/releases";
    // The timeout is far above the limit checked below, so only the cancel can end the transfer in
    // time. The 1800 ms are the 300 ms before the cancel, the second allowed for it and 500 ms to
    // spare.
    transfer.timeoutMs = 30000;
    const auto start = std::chrono::steady_clock::now();
    const auto response = transfer.perform (&cancelled);
    // The thread writes to a local variable, and a std::thread destroyed while still joinable ends
    // the program, so it is joined before the checks.
    canceller.join();
    EXPECT_EQ (response.outcome, HttpTransfer::Outcome::cancelled);
    EXPECT_LT (msSince (start), 1800.0);
}

TEST (HttpTransfer, BodiesAreLimitedAndRedirectsStayOnTheServer)
{
    // The second server has the same host but another port, which is enough to make it a different
    // origin.
    LocalHttpServer elsewhere ([] (const juce::String&) { return httpResponse (200, "elsewhere"); });
    const auto body = juce::String::repeatedString ("b", 2000);
    LocalHttpServer server (
        [&] (const juce::String& head) -> std::optional<juce::String>
        {
            // Takes the text between the first two spaces of the request line: "GET /big HTTP/1.1"
            // gives "/big".
            const auto target =
                head.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
            if (target == "/big")
                return httpResponse (200, body);
            if (target == "/same")
                return httpResponse (302, {}, "Location: /final\r\n");
            if (target == "/other")
                return httpResponse (302, {}, "Location: " + elsewhere.base() + "/final\r\n");
            if (target == "/loop")
                return httpResponse (302, {}, "Location: /loop\r\n");
            // The 404 shows that the outcome ok means a response received in full, whatever its
            // status.
            if (target == "/final")
                return httpResponse (404, "final");
            return httpResponse (500, "?");
        });

    // The limit is inclusive: 2000 bytes pass at 2000 and fail at 1999. A redirect to itself ends
    // as refused instead of running on until the timeout.
    const struct
    {
        const char* path;
        std::size_t limit;
        HttpTransfer::Outcome outcome;
        int status;
        juce::String body;
    } cases[] = {
        { "/big", 2000, HttpTransfer::Outcome::ok, 200, body },
        { "/big", 1999, HttpTransfer::Outcome::tooLarge, 200, {} },
        { "/same", 100, HttpTransfer::Outcome::ok, 404, "final" },
        { "/other", 100, HttpTransfer::Outcome::redirectRefused, 302, {} },
        { "/loop", 100, HttpTransfer::Outcome::redirectRefused, 302, {} },
    };
    for (const auto& c : cases)
    {
        HttpTransfer transfer;
        transfer.url = server.base() + c.path;
        transfer.maxBodyBytes = c.limit;
        transfer.timeoutMs = 5000;
        const auto response = transfer.perform();
        EXPECT_EQ (response.outcome, c.outcome) << c.path << " " << c.limit;
        EXPECT_EQ (response.status, c.status) << c.path;
        if (c.outcome == HttpTransfer::Outcome::ok)
            EXPECT_EQ (response.body.toString(), c.body) << c.path;
    }
    EXPECT_EQ (elsewhere.accepted(), 0) << "a redirect to another server is never followed";
}

TEST (HttpTransfer, OnlyHttpAddressesWithAHostHaveAnOrigin)
{
    // The host is put in lower case, the scheme's default port is written out, and path and query
    // are dropped.
    EXPECT_EQ (HttpTransfer::originOf ("https://API.example.com/x?y"), "https://api.example.com:443");
    EXPECT_EQ (HttpTransfer::originOf ("http://127.0.0.1:8080/"), "http://127.0.0.1:8080");
    // Another scheme, a relative or empty address and one without a host all give an empty origin.
    for (const auto* url : { "file:///etc/passwd", "ftp://example.com/", "/relative", "", "https://" })
        EXPECT_TRUE (HttpTransfer::originOf (url).isEmpty()) << url;
}
