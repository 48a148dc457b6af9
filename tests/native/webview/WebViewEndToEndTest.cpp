// End to end through the real helper process under an X server (the tests run under xvfb-run).

#include "WebViewTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <csignal>
#include <cstdlib>

using namespace tamberlo::test;

namespace
{
double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/// Collects log lines written through JUCE's logger.
struct CapturingLogger : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        lines.add (message);
    }

    bool contains (const juce::String& text) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& line : lines)
            if (line.contains (text))
                return true;
        return false;
    }

    mutable std::mutex lock;
    juce::StringArray lines;
};
} // namespace

TEST (WebViewEndToEnd, PageEventsReachTheListenerAndNativeEventsArriveInOrder)
{
    PageHarness page;
    // Sent long before the page can have registered its handlers: dropped quietly.
    page.sendCommand (recordOf ({ { "cmd", "echo" }, { "seq", -1 } }));
    ASSERT_TRUE (page.waitForRecord ("ready").isObject());
    std::printf ("[ figures ] construction to the page's first event: %.0f ms\n", page.secondsToFirstRecord() * 1000);

    constexpr int count = 40;
    for (int seq = 0; seq < count; ++seq)
        page.sendCommand (recordOf ({ { "cmd", "echo" }, { "seq", seq } }));
    for (int seq = 0; seq < count; ++seq)
    {
        const auto echo = page.waitForRecord ("echo", 10.0);
        ASSERT_TRUE (echo.isObject());
        EXPECT_EQ (static_cast<int> (echo["seq"]), seq);
    }
}

TEST (WebViewEndToEnd, ResourcesAnswerWithStatusAndTypeAndMissingOnesFail)
{
    PageHarness page;
    ASSERT_TRUE (page.waitForRecord ("ready").isObject());

    juce::Array<juce::var> paths{ "data.json?limit=5", "missing.js" };
    page.sendCommand (recordOf ({ { "cmd", "fetch" }, { "paths", paths } }));
    const auto fetched = page.waitForRecord ("fetched");
    ASSERT_TRUE (fetched.isObject());
    const auto* results = fetched["results"].getArray();
    ASSERT_NE (results, nullptr);
    ASSERT_EQ (results->size(), 2);

    const auto& found = results->getReference (0);
    EXPECT_EQ (static_cast<int> (found["status"]), 200);
    EXPECT_TRUE (static_cast<bool> (found["ok"]));
    EXPECT_TRUE (found["contentType"].toString().startsWith ("application/json"));
    EXPECT_EQ (found["text"].toString(), "{\"hello\":\"world\"}");

    const auto& missing = results->getReference (1);
    EXPECT_FALSE (static_cast<bool> (missing["ok"]));
    EXPECT_EQ (static_cast<int> (missing["status"]), 404);

    const auto requested = page.requestedPaths();
    EXPECT_NE (std::find (requested.begin(), requested.end(), "data.json?limit=5"), requested.end());
}

TEST (WebViewEndToEnd, NavigationOutsideTheRootIsRefused)
{
    PageHarness page;
    ASSERT_TRUE (page.waitForRecord ("ready").isObject());

    page.sendCommand (recordOf ({ { "cmd", "leave" }, { "url", "https://example.com/elsewhere" } }));
    const auto stayed = page.waitForRecord ("stayed");
    ASSERT_TRUE (stayed.isObject());
    EXPECT_EQ (stayed["href"].toString(), "tamberlo://app/");

    const auto asked = page.askedUrls();
    EXPECT_NE (std::find (asked.begin(), asked.end(), "https://example.com/elsewhere"), asked.end());
    EXPECT_EQ (page.waitForRecord ("ready", 0.5), juce::var()) << "the page must not have reloaded";
}

TEST (WebViewEndToEnd, LocalStorageSurvivesAHelperRestart)
{
    const juce::TemporaryFile dataDir;
    setenv ("TAMBERLO_WEBVIEW_DATA_DIR", dataDir.getFile().getFullPathName().toRawUTF8(), 1);
    const auto value = juce::String ("kept-") + juce::String (juce::Random::getSystemRandom().nextInt (100000));
    {
        PageHarness page;
        const auto ready = page.waitForRecord ("ready");
        ASSERT_TRUE (ready.isObject());
        EXPECT_TRUE (ready["stored"].isVoid() || ready["stored"].toString().isEmpty());
        page.sendCommand (recordOf ({ { "cmd", "store" }, { "value", value } }));
        ASSERT_TRUE (page.waitForRecord ("stored").isObject());
    }
    {
        PageHarness page;
        const auto ready = page.waitForRecord ("ready");
        ASSERT_TRUE (ready.isObject());
        EXPECT_EQ (ready["stored"].toString(), value);
    }
    unsetenv ("TAMBERLO_WEBVIEW_DATA_DIR");
    dataDir.getFile().deleteRecursively();
}

TEST (WebViewEndToEnd, LargeMessagesPassBothWaysWhileThePageKeepsTicking)
{
    PageHarness page;
    ASSERT_TRUE (page.waitForRecord ("ready").isObject());

    // Sends one command, waits for its answer and reports the round trip with what the page's
    // 5 ms timer did meanwhile.
    const auto roundTrip = [&page] (const juce::var& command, const char* answerType, const char* direction)
    {
        page.sendCommand (recordOf ({ { "cmd", "resetTimer" } }));
        EXPECT_TRUE (page.waitForRecord ("timerReset").isObject());
        const auto start = std::chrono::steady_clock::now();
        page.sendCommand (command);
        const auto answer = page.waitForRecord (answerType, 120.0);
        const auto elapsedMs = secondsSince (start) * 1000;
        page.sendCommand (recordOf ({ { "cmd", "timer" } }));
        const auto timer = page.waitForRecord ("timer");
        if (elapsedMs > 50) // long enough for a 5 ms timer to tick at least once
            EXPECT_GT (static_cast<int> (timer["ticks"]), 0) << direction;
        std::printf ("[ figures ] %s: %.0f ms, page timer %d ticks, longest gap %.0f ms\n", direction, elapsedMs,
                     static_cast<int> (timer["ticks"]), static_cast<double> (timer["maxGapMs"]));
        return answer;
    };

    for (const int length : { 1024, 10 * 1024 * 1024, 100 * 1024 * 1024 })
    {
        const auto label = juce::String (length) + " bytes ";
        const auto big = roundTrip (recordOf ({ { "cmd", "bigToNative" }, { "length", length } }), "big",
                                    (label + "page->native").toRawUTF8());
        ASSERT_TRUE (big.isObject());
        EXPECT_EQ (big["data"].toString().length(), length);

        const auto data = juce::String::repeatedString ("y", length);
        const auto got = roundTrip (recordOf ({ { "cmd", "bigToPage" }, { "data", data } }), "gotBig",
                                    (label + "native->page").toRawUTF8());
        ASSERT_TRUE (got.isObject());
        EXPECT_EQ (static_cast<int> (got["length"]), length);
        EXPECT_EQ (got["last"].toString(), "y");
    }
}

TEST (WebViewEndToEnd, AKilledHelperIsLoggedAndTheComponentStaysUsable)
{
    CapturingLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    {
        PageHarness page;
        ASSERT_TRUE (page.waitForRecord ("ready").isObject());
        const auto pid = page.helperPid();
        ASSERT_GT (pid, 0);
        ASSERT_EQ (kill (pid, SIGKILL), 0);

        const auto start = std::chrono::steady_clock::now();
        while (! logger.contains ("helper") && secondsSince (start) < 10)
            juce::Thread::sleep (20);
        EXPECT_TRUE (logger.contains ("helper process exited") || logger.contains ("channel broke"));

        onMessageThread (
            [&]
            {
                auto& view = page.view();
                EXPECT_FALSE (view.isHelperRunning());
                view.goToURL (SablewickWebView::getResourceProviderRoot());
                view.emitEventIfBrowserIsVisible ("zkCommand", recordOf ({ { "cmd", "echo" } }));
                view.setBounds (0, 0, 400, 300);
                view.repaint();
            });
    }
    juce::Logger::setCurrentLogger (nullptr);
}

TEST (WebViewEndToEnd, TwoViewsRunTwoHelpers)
{
    PageHarness first;
    PageHarness second;
    ASSERT_TRUE (first.waitForRecord ("ready").isObject());
    ASSERT_TRUE (second.waitForRecord ("ready").isObject());
    EXPECT_NE (first.helperPid(), second.helperPid());

    second.sendCommand (recordOf ({ { "cmd", "echo" }, { "seq", 2 } }));
    first.sendCommand (recordOf ({ { "cmd", "echo" }, { "seq", 1 } }));
    EXPECT_EQ (static_cast<int> (first.waitForRecord ("echo", 10.0)["seq"]), 1);
    EXPECT_EQ (static_cast<int> (second.waitForRecord ("echo", 10.0)["seq"]), 2);
}

TEST (WebViewEndToEnd, AMissingHelperIsLoggedAndNothingElseHappens)
{
    CapturingLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    const auto helper = juce::SystemStats::getEnvironmentVariable ("TAMBERLO_WEBVIEW_HELPER", {});
    setenv ("TAMBERLO_WEBVIEW_HELPER", "/nonexistent/tamberlo-webview", 1);
    {
        PageHarness page;
        EXPECT_TRUE (logger.contains ("helper not found"));
        EXPECT_EQ (page.helperPid(), -1);
        page.sendCommand (recordOf ({ { "cmd", "echo" } }));
        EXPECT_TRUE (page.waitForRecord ("ready", 0.5).isVoid());
    }
    setenv ("TAMBERLO_WEBVIEW_HELPER", helper.toRawUTF8(), 1);
    juce::Logger::setCurrentLogger (nullptr);
}

TEST (WebViewEndToEnd, ThePageIsDrawnInsideTheWindow)
{
    PageHarness page;
    ASSERT_TRUE (page.waitForRecord ("ready").isObject());
    page.sendCommand (recordOf ({ { "cmd", "paint" }, { "color", "rgb(255, 0, 0)" } }));
    ASSERT_TRUE (page.waitForRecord ("painted").isObject());

    // Read the screen itself: the page's colour must fill the JUCE window, and only the window.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto pixelAt = [display] (int x, int y)
    {
        auto* image = XGetImage (display, DefaultRootWindow (display), x, y, 1, 1, AllPlanes, ZPixmap);
        const auto pixel = image != nullptr ? XGetPixel (image, 0, 0) : 0ul;
        if (image != nullptr)
            XDestroyImage (image);
        return pixel;
    };
    constexpr unsigned long red = 0xff0000;
    const int left = PageHarness::windowX, top = PageHarness::windowY;
    const int right = left + PageHarness::windowWidth - 1, bottom = top + PageHarness::windowHeight - 1;
    for (int attempt = 0; attempt < 50 && pixelAt ((left + right) / 2, (top + bottom) / 2) != red; ++attempt)
        juce::Thread::sleep (100);

    EXPECT_EQ (pixelAt ((left + right) / 2, (top + bottom) / 2), red);
    EXPECT_EQ (pixelAt (left + 2, top + 2), red);
    EXPECT_EQ (pixelAt (right - 2, bottom - 2), red);
    EXPECT_NE (pixelAt (right + 10, bottom + 10), red);
    XCloseDisplay (display);
}

TEST (WebViewEndToEnd, KeysTypedIntoTheWindowReachThePage)
{
    PageHarness page;
    ASSERT_TRUE (page.waitForRecord ("ready").isObject());

    // Click into the page, as a user would, then type.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    XTestFakeMotionEvent (display, -1, PageHarness::windowX + 100, PageHarness::windowY + 100, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
    juce::Thread::sleep (300);
    const auto keyCode = XKeysymToKeycode (display, XK_q);
    XTestFakeKeyEvent (display, keyCode, True, CurrentTime);
    XTestFakeKeyEvent (display, keyCode, False, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);

    const auto key = page.waitForRecord ("key", 5.0);
    ASSERT_TRUE (key.isObject());
    EXPECT_EQ (key["key"].toString(), "q");
}
