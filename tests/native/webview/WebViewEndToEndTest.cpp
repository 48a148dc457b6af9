// End to end through the real helper process under an X server (the tests run under xvfb-run).

#include "WebViewTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tamberlo::test;

namespace
{
double secondsSince (std::chrono::steady_clock::time_point start)
{
    // The steady clock is used because a change of the system time must not lengthen or shorten a
    // timeout.
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/// This process's children that run the web view helper, zombies included.
std::vector<int> helperChildren()
{
    std::vector<int> found;
    std::error_code error;
    // With the error code passed in, a /proc that cannot be opened gives an empty loop instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
    {
        const auto pidText = entry.path().filename().string();
        if (pidText.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        // "pid (comm) state ppid ...": the name ends at the last ")".
        std::ifstream file (entry.path() / "stat");
        // A process that ended since the directory was listed leaves this string empty. The check
        // for the parentheses below then skips it.
        const std::string stat ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        const auto open = stat.find ('('), close = stat.rfind (')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        const auto name = stat.substr (open + 1, close - open - 1);
        char state = 0;
        int parent = 0;
        // The state is read just to get past it to the parent's id: "812 (tamberlo-webvie) Z 700
        // ..." yields 'Z' and 700. The name is compared by prefix because Linux keeps at most 15
        // characters of a command name, so a longer one is cut.
        if (std::sscanf (stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid()
            && name.rfind ("tamberlo-webv", 0) == 0)
            found.push_back (std::stoi (pidText));
    }
    // The order of /proc entries is unspecified. Sorting lets the tests compare the result with a
    // plain vector of ids.
    std::sort (found.begin(), found.end());
    return found;
}

/// Collects log lines written through JUCE's logger while it exists (a failed assertion that
/// leaves the test early must not leave it installed).
struct CapturingLogger : juce::Logger
{
    // JUCE keeps a bare pointer and does not own the logger, so this object can live on the test's
    // stack as long as the destructor takes it out again.
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        // Messages can be logged from other threads while the test thread searches the lines in
        // contains(), so both take the lock.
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

    // Mutable because contains() is const and still has to lock.
    mutable std::mutex lock;
    juce::StringArray lines;
};
} // namespace

TEST (WebViewEndToEnd, PageEventsReachTheListenerAndNativeEventsArriveInOrder)
{
    PageHarness page;
    // Sent long before the page can have registered its handlers: dropped quietly.
    page.sendCommand (recordOf ({ { "cmd", "echo" }, { "seq", -1 } }));
    // The page announces itself with "ready" once it can take commands. The tests wait for it
    // before sending anything they expect an answer to.
    ASSERT_TRUE (page.waitForRecord ("ready").isObject());
    std::printf ("[ figures ] construction to the page's first event: %.0f ms\n", page.secondsToFirstRecord() * 1000);

    // All 40 commands go out before the first echo is read, so many are under way at once and a
    // swap between neighbours would show. Sending and waiting in turn could not reveal one.
    constexpr int count = 40;
    for (int seq = 0; seq < count; ++seq)
        page.sendCommand (recordOf ({ { "cmd", "echo" }, { "seq", seq } }));
    for (int seq = 0; seq < count; ++seq)
    {
        // The first echo must carry 0. Had the early command with -1 been kept and delivered late,
        // it would turn up here and shift the whole sequence.
        const auto echo = page.waitForRecord ("echo", 10.0);
        ASSERT_TRUE (echo.isObject());
        EXPECT_EQ (static_cast<int> (echo["seq"]), seq);
    }
}

TEST (WebViewEndToEnd, ResourcesAnswerWithStatusAndTypeAndMissingOnesFail)
{
    PageHarness page;
    ASSERT_TRUE (page.waitForRecord ("ready").isObject());

    // One path that exists, with a query attached, and one that does not, fetched by a single
    // command so that both answers come back in one record.
    juce::Array<juce::var> paths{ "data.json?limit=5", "missing.js" };
    page.sendCommand (recordOf ({ { "cmd", "fetch" }, { "paths", paths } }));
    const auto fetched = page.waitForRecord ("fetched");
    ASSERT_TRUE (fetched.isObject());
    const auto* results = fetched["results"].getArray();
    // A null pointer means "results" was not an array. The test has to stop here, before the
    // pointer is used.
    ASSERT_NE (results, nullptr);
    ASSERT_EQ (results->size(), 2);

    const auto& found = results->getReference (0);
    EXPECT_EQ (static_cast<int> (found["status"]), 200);
    EXPECT_TRUE (static_cast<bool> (found["ok"]));
    EXPECT_TRUE (found["contentType"].toString().startsWith ("application/json"));
    EXPECT_EQ (found["text"].toString(), "{\"hello\":\"world\"}");

    // A missing resource must still be answered: the fetch completes with status 404 instead of
    // hanging or losing its place in the results.
    const auto& missing = results->getReference (1);
    EXPECT_FALSE (static_cast<bool> (missing["ok"]));
    EXPECT_EQ (static_cast<int> (missing["status"]), 404);

    // The provider is asked with the query still attached, so it is the provider's job to separate
    // "data.json" from "?limit=5".
    const auto requested = page.requestedPaths();
    EXPECT_NE (std::find (requested.begin(), requested.end(), "data.json?limit=5"), requested.end());
}

TEST (WebViewEndToEnd, AResourceAnsweredLaterFromAnotherThreadReachesThePage)
{
    PageHarness page;
    ASSERT_TRUE (page.waitForRecord ("ready").isObject());

    // The late path is listed first, so its answer must land at index 0 even when data.json is
    // answered before it. Results follow the order of the request, not of completion.
    juce::Array<juce::var> paths{ "late.json", "data.json" };
    page.sendCommand (recordOf ({ { "cmd", "fetch" }, { "paths", paths } }));
    const auto fetched = page.waitForRecord ("fetched");
    ASSERT_TRUE (fetched.isObject());
    const auto* results = fetched["results"].getArray();
    ASSERT_NE (results, nullptr);
    ASSERT_EQ (results->size(), 2);
    EXPECT_EQ (static_cast<int> (results->getReference (0)["status"]), 200);
    EXPECT_EQ (results->getReference (0)["text"].toString(), "{\"late\":true}");
    EXPECT_EQ (results->getReference (1)["text"].toString(), "{\"hello\":\"world\"}");
}

TEST (WebViewEndToEnd, RequestsThatAreNotUtf8AreRefusedBeforeTheyBecomeText)
{
    // A stand-in helper (the frame format spoken by a script) asks for navigations and a resource
    // whose addresses are not UTF-8, and one that is, and writes down the answers.
    const juce::TemporaryFile folder;
    // TemporaryFile just picks an unused path and creates nothing. Here that path becomes a
    // directory for the script and its answers.
    folder.getFile().createDirectory();
    const auto script = folder.getFile().getChildFile ("fake-helper");
    const auto answers = folder.getFile().getChildFile ("answers.txt");
    // The script sends three navigation requests (kind 103) and one resource request (kind 101),
    // numbered 1 to 4, then collects the number found in bytes 8 to 15 of each reply. It writes to
    // a ".out" file and renames it, so the test, which polls for the final name, cannot read half
    // an answer. The last loop keeps the process alive until the channel closes. The file is saved
    // without a byte order mark and with bare newlines because the system must find "#!" first and
    // an interpreter name without a carriage return.
    script.replaceWithText (R"PY(#!/usr/bin/env python3
import os, struct, sys
fd = int(sys.argv[sys.argv.index("--fd") + 1])
def send(kind, body): os.write(fd, b"TWV1" + struct.pack("<IQ", kind, len(body)) + body)
def request(kind, rid, text): send(kind, struct.pack("<Q", rid) + struct.pack("<Q", len(text)) + text)
def read(n):
    data = b""
    while len(data) < n:
        chunk = os.read(fd, n - len(data))
        if not chunk: sys.exit(0)
        data += chunk
    return data
request(103, 1, b"tamberlo://app/\xc0\xaf")
request(103, 2, b"tamberlo://app/\xf0\x8f\x93\x8a")
request(103, 3, b"tamberlo://app/ok")
request(101, 4, b"data.json\xff")
replies = {}
while len(replies) < 4:
    kind, size = struct.unpack("<IQ", read(16)[4:])
    body = read(size)
    if kind in (3, 4): replies[struct.unpack("<Q", body[:8])[0]] = struct.unpack("<Q", body[8:16])[0]
with open(sys.argv[0] + ".out", "w") as out: out.write(" ".join("%d=%d" % item for item in sorted(replies.items())))
os.rename(sys.argv[0] + ".out", ")PY"
                                + answers.getFullPathName() + R"PY(")
while os.read(fd, 65536): pass
)PY",
                            false, false, "\n");
    // The helper is started as a program, so the script needs its execute permission.
    ASSERT_EQ (::chmod (script.getFullPathName().toRawUTF8(), 0755), 0);

    const auto helper = juce::SystemStats::getEnvironmentVariable ("TAMBERLO_WEBVIEW_HELPER", {});
    // This has to be set before the harness is built, because building it already looks for the
    // helper. The old value is saved above and put back at the end for the tests that follow.
    setenv ("TAMBERLO_WEBVIEW_HELPER", script.getFullPathName().toRawUTF8(), 1);
    {
        PageHarness page;
        const auto start = std::chrono::steady_clock::now();
        // The script answers at its own pace in another process, so poll for its file for up to 20
        // seconds. If it never appears, the comparison below fails on the empty text.
        while (! answers.exists() && secondsSince (start) < 20)
            juce::Thread::sleep (20);
        // Each pair is request=reply, sorted by request: navigations 1 and 2 are refused with 0,
        // navigation 3 is allowed with 1, and resource 4 gets status 404.
        EXPECT_EQ (answers.loadFileAsString(), "1=0 2=0 3=1 4=404");
        EXPECT_EQ (page.askedUrls(), std::vector<juce::String>{ "tamberlo://app/ok" })
            << "only the UTF-8 address reached the navigation check";
    }
    setenv ("TAMBERLO_WEBVIEW_HELPER", helper.toRawUTF8(), 1);
    // TemporaryFile does not delete recursively, so the folder and its contents are removed here,
    // after the harness is gone.
    folder.getFile().deleteRecursively();
}

TEST (WebViewEndToEnd, NavigationOutsideTheRootIsRefused)
{
    PageHarness page;
    ASSERT_TRUE (page.waitForRecord ("ready").isObject());

    page.sendCommand (recordOf ({ { "cmd", "leave" }, { "url", "https://example.com/elsewhere" } }));
    // The page itself reports that it is still there, and its address must be the root it was
    // loaded from.
    const auto stayed = page.waitForRecord ("stayed");
    ASSERT_TRUE (stayed.isObject());
    EXPECT_EQ (stayed["href"].toString(), "tamberlo://app/");

    // The address must show up among those put to the navigation check. Otherwise the page might
    // have stayed for some other reason, such as a failed load.
    const auto asked = page.askedUrls();
    EXPECT_NE (std::find (asked.begin(), asked.end(), "https://example.com/elsewhere"), asked.end());
    // A void record means the wait ran out, which is the pass here, so a good run spends the full
    // half second. The first "ready" was already taken above and does not count again.
    EXPECT_EQ (page.waitForRecord ("ready", 0.5), juce::var()) << "the page must not have reloaded";
}

TEST (WebViewEndToEnd, LocalStorageSurvivesAHelperRestart)
{
    const juce::TemporaryFile dataDir;
    // Set before the first harness and kept until both are gone, so that the two helpers share one
    // data directory, which starts out new.
    setenv ("TAMBERLO_WEBVIEW_DATA_DIR", dataDir.getFile().getFullPathName().toRawUTF8(), 1);
    // A random value such as "kept-48213" keeps data left by an earlier run from passing as this
    // run's.
    const auto value = juce::String ("kept-") + juce::String (juce::Random::getSystemRandom().nextInt (100000));
    {
        PageHarness page;
        const auto ready = page.waitForRecord ("ready");
        ASSERT_TRUE (ready.isObject());
        // A page that finds nothing stored may report either no value or an empty one.
        EXPECT_TRUE (ready["stored"].isVoid() || ready["stored"].toString().isEmpty());
        page.sendCommand (recordOf ({ { "cmd", "store" }, { "value", value } }));
        // Wait for the page to confirm the write before the block ends and closes the harness, or
        // the second page could start without it.
        ASSERT_TRUE (page.waitForRecord ("stored").isObject());
    }
    {
        PageHarness page;
        const auto ready = page.waitForRecord ("ready");
        ASSERT_TRUE (ready.isObject());
        EXPECT_EQ (ready["stored"].toString(), value);
    }
    // The variable belongs to the whole process. Left set, it would point later tests at a folder
    // that is about to be deleted.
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
        // Clearing the page's timer figures first makes the ticks and the longest gap count for
        // this trip alone.
        page.sendCommand (recordOf ({ { "cmd", "resetTimer" } }));
        // EXPECT rather than ASSERT, because ASSERT leaves with an empty return, which a lambda
        // that returns a value cannot do.
        EXPECT_TRUE (page.waitForRecord ("timerReset").isObject());
        const auto start = std::chrono::steady_clock::now();
        page.sendCommand (command);
        const auto answer = page.waitForRecord (answerType, 120.0);
        // Taken before the timer is queried, so that the extra exchange does not count towards the
        // round trip.
        const auto elapsedMs = secondsSince (start) * 1000;
        page.sendCommand (recordOf ({ { "cmd", "timer" } }));
        const auto timer = page.waitForRecord ("timer");
        if (elapsedMs > 50) // long enough for a 5 ms timer to tick at least once
            EXPECT_GT (static_cast<int> (timer["ticks"]), 0) << direction;
        std::printf ("[ figures ] %s: %.0f ms, page timer %d ticks, longest gap %.0f ms\n", direction, elapsedMs,
                     static_cast<int> (timer["ticks"]), static_cast<double> (timer["maxGapMs"]));
        return answer;
    };

    // From 1 KiB to 100 MiB, that is up to 104857600 characters. The payload checked below is
    // ASCII, so characters and bytes are the same number.
    for (const int length : { 1024, 10 * 1024 * 1024, 100 * 1024 * 1024 })
    {
        const auto label = juce::String (length) + " bytes ";
        // The joined label is a temporary. It lives until the whole call has returned, so the raw
        // pointer stays valid inside roundTrip.
        const auto big = roundTrip (recordOf ({ { "cmd", "bigToNative" }, { "length", length } }), "big",
                                    (label + "page->native").toRawUTF8());
        ASSERT_TRUE (big.isObject());
        EXPECT_EQ (big["data"].toString().length(), length);

        const auto data = juce::String::repeatedString ("y", length);
        const auto got = roundTrip (recordOf ({ { "cmd", "bigToPage" }, { "data", data } }), "gotBig",
                                    (label + "native->page").toRawUTF8());
        // The page sends back just the length and the last character, which shows that the end
        // arrived without returning the whole payload.
        ASSERT_TRUE (got.isObject());
        EXPECT_EQ (static_cast<int> (got["length"]), length);
        EXPECT_EQ (got["last"].toString(), "y");
    }
}

TEST (WebViewEndToEnd, AKilledHelperIsStartedAgainAndItsPageAnswers)
{
    CapturingLogger logger;
    {
        PageHarness page;
        ASSERT_TRUE (page.waitForRecord ("ready").isObject());
        const auto firstPid = page.helperPid();
        // This must stop the test before kill(): a process id of -1, which means no helper, would
        // signal every process this user may signal, and 0 the test's own process group.
        ASSERT_GT (firstPid, 0);

        ASSERT_EQ (kill (firstPid, SIGKILL), 0);
        const auto killedAt = std::chrono::steady_clock::now();
        // The first "ready" has been taken already, so this one can come only from a page loaded
        // after the kill.
        ASSERT_TRUE (page.waitForRecord ("ready").isObject()) << "the page never came back";
        std::printf ("[ figures ] helper killed to the page's ready again: %.0f ms\n", secondsSince (killedAt) * 1000);

        const auto secondPid = page.helperPid();
        EXPECT_GT (secondPid, 0);
        EXPECT_NE (secondPid, firstPid);
        page.sendCommand (recordOf ({ { "cmd", "echo" }, { "seq", 7 } }));
        // The new helper must carry commands both ways, not merely load the page.
        EXPECT_EQ (static_cast<int> (page.waitForRecord ("echo", 10.0)["seq"]), 7);
        // The view is a JUCE component, so its state is read on the message thread.
        onMessageThread (
            [&]
            {
                EXPECT_TRUE (page.view().isHelperRunning());
                EXPECT_FALSE (page.view().isShowingStoppedMessage());
            });
        // The death can be noticed through the process or through its socket, and which comes
        // first is a matter of timing, so either log line will do.
        EXPECT_TRUE (logger.contains ("helper process exited") || logger.contains ("channel broke"));
        // Zombies are listed as well, so a list holding just the new id proves both that the old
        // process was reaped and that no spare helper was started.
        EXPECT_EQ (helperChildren(), std::vector<int>{ secondPid }) << "the killed helper has been reaped";
    }
}

TEST (WebViewEndToEnd, AHelperThatKeepsDyingIsLeftDownWithAMessageInTheWindow)
{
    PageHarness page;
    ASSERT_TRUE (page.waitForRecord ("ready").isObject());
    // Uses up each restart the limit allows. Waiting for "ready" every time makes sure the next
    // kill hits a helper that is fully up, and the id is asked for anew because it changes with
    // each start.
    for (int restart = 1; restart <= SablewickWebView::maxHelperRestarts; ++restart)
    {
        const auto pid = page.helperPid();
        ASSERT_GT (pid, 0);
        ASSERT_EQ (kill (pid, SIGKILL), 0);
        const auto killedAt = std::chrono::steady_clock::now();
        ASSERT_TRUE (page.waitForRecord ("ready").isObject()) << "restart " << restart;
        std::printf ("[ figures ] restart %d: helper killed to the page's ready again: %.0f ms\n", restart,
                     secondsSince (killedAt) * 1000);
        EXPECT_NE (page.helperPid(), pid);
    }

    // One death more than the limit allows, well within its window.
    const auto lastPid = page.helperPid();
    ASSERT_GT (lastPid, 0);
    ASSERT_EQ (kill (lastPid, SIGKILL), 0);
    const auto start = std::chrono::steady_clock::now();
    // The state is asked for on the message thread, and the sleep takes place on the test thread,
    // so the message thread stays free to notice the death.
    while (! onMessageThread ([&] { return page.view().isShowingStoppedMessage(); }) && secondsSince (start) < 10)
        juce::Thread::sleep (20);

    onMessageThread (
        [&]
        {
            auto& view = page.view();
            EXPECT_TRUE (view.isShowingStoppedMessage());
            EXPECT_FALSE (view.isRestartPending());
            EXPECT_FALSE (view.isHelperRunning());
            // With no helper running the id is -1, the value the checks before each kill() guard
            // against.
            EXPECT_EQ (view.getHelperProcessId(), -1);

            // The message is drawn: light text on the dark panel.
            const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
            // Counts pixels brighter than half. A plain dark panel would give about none, so more
            // than 200 means that text was drawn.
            int lightPixels = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    lightPixels += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
            EXPECT_GT (lightPixels, 200);

            // Every call stays a harmless no-op.
            view.goToURL (SablewickWebView::getResourceProviderRoot());
            view.emitEventIfBrowserIsVisible ("zkCommand", recordOf ({ { "cmd", "echo" } }));
        });
    // Silence is the expected result, so this waits the full two seconds.
    EXPECT_TRUE (page.waitForRecord ("ready", 2.0).isVoid()) << "no helper was started again";
    EXPECT_TRUE (helperChildren().empty());
}

TEST (WebViewEndToEnd, ClosingTheWindowWhileARestartIsPendingLeavesNoHelperBehind)
{
    PageHarness page;
    ASSERT_TRUE (page.waitForRecord ("ready").isObject());
    const auto pid = page.helperPid();
    ASSERT_GT (pid, 0);
    ASSERT_EQ (kill (pid, SIGKILL), 0);

    bool closed = false;
    const auto start = std::chrono::steady_clock::now();
    // The pending state lasts only until the restart delay runs out, so it is polled every 5 ms.
    // The loop ends when closeIf reports that it closed the window, or after ten seconds.
    while (! (closed = page.closeIf ([] (SablewickWebView& view) { return view.isRestartPending(); }))
           && secondsSince (start) < 10)
        juce::Thread::sleep (5);
    ASSERT_TRUE (closed) << "the restart was never pending";
    // Checked straight after closing: a helper left as a zombie would still be listed.
    EXPECT_TRUE (helperChildren().empty()) << "the killed helper has been reaped";

    // Past the moment the restart was due: nothing runs on behalf of the closed window.
    juce::Thread::sleep (SablewickWebView::helperRestartDelayMs * 3);
    // An empty call that returns after the message thread has reached it, so callbacks queued
    // there earlier have had their turn before the last check.
    onMessageThread ([] {});
    EXPECT_TRUE (helperChildren().empty());
}

TEST (WebViewEndToEnd, TwoViewsRunTwoHelpers)
{
    PageHarness first;
    PageHarness second;
    ASSERT_TRUE (first.waitForRecord ("ready").isObject());
    ASSERT_TRUE (second.waitForRecord ("ready").isObject());
    // Different process ids show that the views do not share one helper.
    EXPECT_NE (first.helperPid(), second.helperPid());

    // Sent in the opposite order to the checks and with different numbers, so an echo delivered to
    // the wrong view would fail there instead of passing by luck.
    second.sendCommand (recordOf ({ { "cmd", "echo" }, { "seq", 2 } }));
    first.sendCommand (recordOf ({ { "cmd", "echo" }, { "seq", 1 } }));
    EXPECT_EQ (static_cast<int> (first.waitForRecord ("echo", 10.0)["seq"]), 1);
    EXPECT_EQ (static_cast<int> (second.waitForRecord ("echo", 10.0)["seq"]), 2);
}

TEST (WebViewEndToEnd, AMissingHelperIsLoggedAndNothingElseHappens)
{
    // Installed before the harness, because the message is logged while the harness is being
    // built.
    CapturingLogger logger;
    const auto helper = juce::SystemStats::getEnvironmentVariable ("TAMBERLO_WEBVIEW_HELPER", {});
    setenv ("TAMBERLO_WEBVIEW_HELPER", "/nonexistent/tamberlo-webview", 1);
    {
        PageHarness page;
        EXPECT_TRUE (logger.contains ("helper not found"));
        EXPECT_EQ (page.helperPid(), -1);
        // Sending without a helper must do no harm. The command has nowhere to go, and no record
        // may come back.
        page.sendCommand (recordOf ({ { "cmd", "echo" } }));
        EXPECT_TRUE (page.waitForRecord ("ready", 0.5).isVoid());
    }
    setenv ("TAMBERLO_WEBVIEW_HELPER", helper.toRawUTF8(), 1);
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
    // Reads one pixel through the root window, which takes in whatever the windows above it show
    // at that spot. A failed read counts as 0, which is not red.
    const auto pixelAt = [display] (int x, int y)
    {
        auto* image = XGetImage (display, DefaultRootWindow (display), x, y, 1, 1, AllPlanes, ZPixmap);
        const auto pixel = image != nullptr ? XGetPixel (image, 0, 0) : 0ul;
        if (image != nullptr)
            XDestroyImage (image);
        return pixel;
    };
    // The value of rgb(255, 0, 0) on a screen that keeps red in bits 16 to 23.
    constexpr unsigned long red = 0xff0000;
    const int left = PageHarness::windowX, top = PageHarness::windowY;
    // The last column and row inside the window: a left edge of 100 and a width of 200 would give
    // 299.
    const int right = left + PageHarness::windowWidth - 1, bottom = top + PageHarness::windowHeight - 1;
    // The page can report "painted" before its pixels are on the screen, so the centre is polled
    // for up to five seconds (50 times 100 ms).
    for (int attempt = 0; attempt < 50 && pixelAt ((left + right) / 2, (top + bottom) / 2) != red; ++attempt)
        juce::Thread::sleep (100);

    EXPECT_EQ (pixelAt ((left + right) / 2, (top + bottom) / 2), red);
    // Two pixels in from opposite corners shows that the page fills the window. Ten pixels beyond
    // the corner shows that it does not spill out.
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
    // A screen number of -1 means the one the pointer is on. The position is in screen
    // coordinates, hence the window's origin plus 100.
    XTestFakeMotionEvent (display, -1, PageHarness::windowX + 100, PageHarness::windowY + 100, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    // XSync sends the buffered events and waits until the server has handled them, so the pause
    // below starts after the click.
    XSync (display, False);
    // The click has to give the page the keyboard focus first. A key sent too early could go
    // elsewhere.
    juce::Thread::sleep (300);
    // XTest wants the code of a physical key, which depends on the keyboard layout, so it is
    // looked up from the symbol. No shift is held, hence the lower-case "q" below.
    const auto keyCode = XKeysymToKeycode (display, XK_q);
    XTestFakeKeyEvent (display, keyCode, True, CurrentTime);
    XTestFakeKeyEvent (display, keyCode, False, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);

    const auto key = page.waitForRecord ("key", 5.0);
    ASSERT_TRUE (key.isObject());
    EXPECT_EQ (key["key"].toString(), "q");
}
