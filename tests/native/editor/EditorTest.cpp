/*
 * Tests the editor's layout, the resources it serves to its page, its timer duties and its
 * handling of dropped files. Hooks catch the records meant for the page and keep them in vectors,
 * so a test changes some state, calls runTimerDuties or a drag callback itself, then reads the
 * newest record. Whether the host is still running is set through lastBlockMs, and a fake device
 * takes the place of the direct output. Page resources mostly draw on lambdas; two tests use
 * loopback servers to exercise real connections.
 */
#include "TestSupport.h"
#include "bridge/LocalHttpServer.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tamberlo;
using namespace tamberlo::test;

namespace
{
/// A stand-in output device so the timer's open and close can be watched without hardware.
struct FakeDevice : juce::AudioIODevice
{
    FakeDevice() : juce::AudioIODevice ("fake", "fake") {}
    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    // JUCE reports an open error as text, so the empty string means success.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override { closed = true; }
    bool isOpen() override { return ! closed; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return ! closed; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    // As a bit mask, 3 is 0b11: channels 0 and 1, in line with the two output names.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    // isOpen and isPlaying both derive from this flag, so the device counts as running from
    // construction, without open or start being called.
    bool closed = false;
};

// Joins an editor to a processor, collects the state records it pushes, and swaps the
// direct-output opener for one that counts its calls and installs a FakeDevice.
struct EditorFixture
{
    std::unique_ptr<SablewickProcessor> processor = makeProcessor();
    std::unique_ptr<SablewickEditor> editor;
    int opens = 0;
    std::vector<juce::var> pushes;

    EditorFixture()
    {
        // The hooks below capture this. That holds because the declared destructor and the
        // unique_ptr members leave the fixture neither copyable nor movable.
        editor = std::make_unique<SablewickEditor> (*processor);
        editor->emitForTesting = [this] (const juce::Identifier& id, const juce::var& record)
        {
            // Events under other names are ignored, so the back of pushes is the newest state
            // record.
            if (id == juce::Identifier ("zkFromNative"))
                pushes.push_back (record);
        };
        editor->openDirect = [this]
        {
            ++opens;
            // The tests tell open from closed by this pointer, so the fake opener has to fill it
            // before it reports success.
            processor->directDevice = std::make_unique<FakeDevice>();
            return true;
        };
    }

    // Members are destroyed in reverse order, so without this reset pushes would go before the
    // editor whose hook writes to it. Here the editor goes while the processor, the counter and
    // the records are all still alive.
    ~EditorFixture() { editor.reset(); }

    // The host is judged by the age of its last block. A stamp 500 ms back is old enough to count
    // as stale. Real time keeps running, so a fresh stamp must be set right before the tick that
    // relies on it.
    void hostStale() { processor->lastBlockMs = SablewickProcessor::nowMs() - 500.0; }
    void hostFresh() { processor->lastBlockMs = SablewickProcessor::nowMs(); }
};

// Supplies, in order, the API base, the download base, the capture audio, the restore audio (an
// empty block, meaning nothing is stored) and the fetch. The fetch keeps a reference to fetched,
// so that vector must outlive the returned sources.
PageResources::Sources fakeSources (std::vector<juce::String>& fetched, bool serverUp = true)
{
    return { "https://api.test", "https://dl.test", [] { return juce::MemoryBlock ("CAPTURE", 7); },
             [] { return juce::MemoryBlock(); },
             [&fetched, serverUp] (const juce::URL& url) -> std::optional<juce::MemoryBlock>
             {
                 // Logged before the serverUp check, so failed fetches are recorded too. The
                 // argument true keeps the query in the text, which the proxy test compares.
                 fetched.push_back (url.toString (true));
                 if (! serverUp)
                     return std::nullopt;
                 return juce::MemoryBlock ("BODY", 4);
             } };
}
} // namespace

TEST (EditorLayout, ScalesTheStripWithTheSmallerRatio)
{
    const struct
    {
        // The strip is 34 high at 1020x810 and grows with the smaller of the two ratios. 2040x810
        // gives min(2, 1) = 1 and stays at 34; 3060x2430 gives 3 and 102. 680x540 gives 34 * 2/3 =
        // 22.67, rounded to 23, while the exact half 42.5 at 1275x1013 lands on 42.
        int width, height, strip;
    } cases[] = { { 1020, 810, 34 }, { 2040, 810, 34 }, { 3060, 2430, 102 }, { 1275, 1013, 42 }, { 680, 540, 23 } };
    for (const auto& c : cases)
    {
        const auto layout = EditorLayout::forSize (c.width, c.height);
        EXPECT_EQ (layout.strip.getHeight(), c.strip) << c.width << "x" << c.height;
        EXPECT_EQ (layout.strip.getBottom(), c.height);
        // The web view takes whatever height the strip leaves, so the two add up to the full
        // height with no gap after rounding.
        EXPECT_EQ (layout.webView.getHeight(), c.height - c.strip);
        EXPECT_EQ (layout.webView.getWidth(), c.width);
    }
    EXPECT_EQ (EditorLayout::forSize (1020, 810).webView.getHeight(), 776);
    // The width ratio 1275/1020 = 1.25 is just below the height ratio 1013/810 = 1.2506, so the
    // width decides.
    EXPECT_FLOAT_EQ (EditorLayout::forSize (1275, 1013).uiScale, 1.25f);
}

TEST (PageResources, ServesThePageByFileName)
{
    std::vector<juce::String> fetched;
    const PageResources resources (fakeSources (fetched));
    // The last path segment alone selects the page, so any folder may stand before it, and an
    // empty name means the page itself.
    for (const auto* path : { "", "/", "/plugin.html", "assets/plugin.html", "any/dir/plugin.html" })
    {
        const auto page = resources.serve (path);
        ASSERT_TRUE (page.has_value()) << path;
        EXPECT_EQ (page->mimeType, "text/html");
        EXPECT_TRUE (page->data.toString().contains ("<div id=\"root\">"));
    }
    // Names are matched with their case, and an unknown name gives no resource instead of falling
    // back to the page.
    EXPECT_FALSE (resources.serve ("Plugin.html").has_value());
    EXPECT_FALSE (resources.serve ("missing.js").has_value());

    // A query after the name does not keep it from matching, nor does it disturb the type taken
    // from the ending.
    const auto capture = resources.serve ("capture.wav?id=7");
    ASSERT_TRUE (capture.has_value());
    EXPECT_EQ (capture->data.toString(), "CAPTURE");
    EXPECT_EQ (capture->mimeType, "audio/wav");
    EXPECT_FALSE (resources.serve ("restore.wav").has_value()) << "nothing stored";
    // An empty log shows that local names, found or not, never reach the network.
    EXPECT_TRUE (fetched.empty());
}

TEST (PageResources, AnswersNothingForPathsThatAreNotUtf8)
{
    // Found by fuzzing: an overlong sequence in a path made the framework's string functions
    // write past the end of their copy.
    std::vector<juce::String> fetched;
    const PageResources resources (fakeSources (fetched));
    // The malformed bytes sit in proxied paths as well as in local names, before, inside and after
    // the readable part, so the check has to cover the whole path before anything else uses it.
    for (const std::string bytes :
         { std::string ("korvexapi/a?b\xf0\x8f\x93\x8ag/x"), std::string ("plugin.html\xc0\xaf"),
           std::string ("\xffplugin.html"), std::string ("korvexapi/\xed\xa0") })
        EXPECT_FALSE (resources.serve (juce::String::fromUTF8 (bytes.data(), (int) bytes.size())).has_value()) << bytes;
    EXPECT_TRUE (fetched.empty());
    // Valid UTF-8 beyond ASCII must still pass, so the check cannot simply refuse high bytes. The
    // single logged fetch belongs to this path; the refused ones added none.
    EXPECT_TRUE (resources.serve (juce::String::fromUTF8 ("korvexapi/caf\xc3\xa9")).has_value());
    EXPECT_EQ (fetched.size(), 1u);
}

TEST (PageResources, ChoosesMimeTypesByCaseSensitiveEnding)
{
    const struct
    {
        const char* name;
        const char* type;
    } cases[] = {
        { "a.html", "text/html" },
        { "a.js", "text/javascript" },
        { "a.mjs", "text/javascript" },
        { "a.wasm", "application/wasm" },
        { "a.css", "text/css" },
        { "a.svg", "image/svg+xml" },
        { "a.png", "image/png" },
        { "a.woff2", "font/woff2" },
        { "a.wav", "audio/wav" },
        { "a.json", "application/json" },
        { "a.JSON", "application/octet-stream" },
        { "a", "application/octet-stream" },
    };
    // An ending in another case, or no ending at all, falls back to application/octet-stream.
    for (const auto& c : cases)
        EXPECT_EQ (PageResources::mimeTypeFor (c.name), c.type) << c.name;
}

TEST (PageResources, ProxiesTheMakersServers)
{
    std::vector<juce::String> fetched;
    const PageResources resources (fakeSources (fetched));
    // The first segment picks the server: korvexapi maps to the API base, korvexdl to the download
    // base with /download/ put in between. A bare releases list gets limit=200, while a query
    // already present is kept as it is. The type follows from the path, since the fetch returns
    // bytes alone: preview-audio is audio/mpeg, the other paths here are JSON.
    const struct
    {
        const char* path;
        const char* url;
        const char* type;
    } cases[] = {
        { "korvexapi/releases", "https://api.test/releases?limit=200", "application/json" },
        { "korvexapi/releases?limit=5", "https://api.test/releases?limit=5", "application/json" },
        { "korvexapi/releases/12", "https://api.test/releases/12", "application/json" },
        { "korvexapi/assets/42/preview-audio", "https://api.test/assets/42/preview-audio", "audio/mpeg" },
        { "korvexapi/assets/42", "https://api.test/assets/42", "application/json" },
        { "korvexdl/versions.json", "https://dl.test/download/versions.json", "application/json" },
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so a size of 1 proves exactly one fetch for this path.
        fetched.clear();
        const auto answer = resources.serve (c.path);
        ASSERT_TRUE (answer.has_value()) << c.path;
        ASSERT_EQ (fetched.size(), 1u);
        EXPECT_EQ (fetched[0], c.url);
        EXPECT_EQ (answer->mimeType, c.type);
        EXPECT_EQ (answer->data.toString(), "BODY");
    }

    // With the server down, the missing body must come through as no resource, not as an empty
    // one.
    std::vector<juce::String> unused;
    const PageResources offline (fakeSources (unused, false));
    EXPECT_FALSE (offline.serve ("korvexapi/releases").has_value());
}

TEST (PageResources, FetchPassesErrorPagesOnAndFailsOnRefusedConnections)
{
    juce::StreamingSocket server;
    // Port 0 lets the system choose a free port, so runs side by side do not collide.
    ASSERT_TRUE (server.createListener (0, "127.0.0.1"));
    const int port = server.getBoundPort();
    std::thread responder (
        [&server]
        {
            std::unique_ptr<juce::StreamingSocket> client (server.waitForNextConnection());
            if (client == nullptr)
                return;
            char request[2048];
            // The argument false lets read return with what has arrived. Waiting for all 2048
            // bytes would hang, as the request is shorter and the client then waits for its reply.
            client->read (request, sizeof (request), false);
            // Content-Length 17 is the 16 characters of the JSON plus the newline, which the trim
            // below removes.
            const juce::String reply ("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                                      "Content-Length: 17\r\nConnection: close\r\n\r\n{\"error\":\"busy\"}\n");
            client->write (reply.toRawUTF8(), (int) reply.getNumBytesAsUTF8());
            client->close();
        });
    const auto body = PageResources::fetch (juce::URL ("http://127.0.0.1:" + juce::String (port) + "/releases"));
    // Joined before the first ASSERT that could leave the test, because destroying a std::thread
    // that is still joinable ends the process.
    responder.join();
    ASSERT_TRUE (body.has_value());
    EXPECT_EQ (body->toString().trim(), "{\"error\":\"busy\"}");

    // With the listener closed, the same address refuses the connection. That is the line fetch
    // draws: an HTTP error status still has a body to hand on, a failed connection has none.
    server.close();
    EXPECT_FALSE (
        PageResources::fetch (juce::URL ("http://127.0.0.1:" + juce::String (port) + "/releases")).has_value());
}

TEST (PageResources, AProxiedRequestToAServerThatNeverAnswersLeavesTheMessageThreadFree)
{
    LocalHttpServer silent; // accepts and never answers
    ::setenv ("TAMBERLO_API_BASE_URL", silent.base().toRawUTF8(), 1);
    // The variable is set only around this construction, so the request below reaches the silent
    // server only if the editor takes its base address while it is built. Clearing it afterwards
    // keeps it out of later tests.
    EditorFixture fixture;
    ::unsetenv ("TAMBERLO_API_BASE_URL");
    constexpr int timeoutMs = 1500;
    fixture.editor->proxyTimeoutMs = timeoutMs;

    /// The largest gap between the ticks of a 10 ms timer on the message thread.
    struct GapTimer : juce::Timer
    {
        double last = juce::Time::getMillisecondCounterHiRes(), largestGapMs = 0.0;
        int ticks = 0;
        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            // A blocked message thread delays the callback, so the time since the previous tick
            // shows how long the thread was held. The first tick is measured from the timer's
            // construction.
            largestGapMs = juce::jmax (largestGapMs, now - last);
            last = now;
            ++ticks;
        }
    } timer;
    timer.startTimer (10);

    std::atomic<bool> answered{ false };
    bool hadResource = true;
    double answeredAfterMs = 0.0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    fixture.editor->serveResource ("korvexapi/releases",
                                   [&] (std::optional<SablewickWebView::Resource> resource)
                                   {
                                       hadResource = resource.has_value();
                                       answeredAfterMs = juce::Time::getMillisecondCounterHiRes() - start;
                                       // Set last, after the two plain variables, so whoever reads
                                       // true here also sees their final values, whichever thread
                                       // made the callback.
                                       answered = true;
                                   });
    EXPECT_FALSE (answered.load()) << "the exchange is not made on the message thread";
    // Pumping instead of sleeping is what lets the 10 ms timer tick while the request is pending.
    // The 5000 ms on top of the time-out only bounds a failing run.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return answered.load(); }, timeoutMs + 5000));
    timer.stopTimer();

    EXPECT_EQ (silent.accepted(), 1);
    EXPECT_FALSE (hadResource) << "a timed-out exchange answers no resource (the page sees a failed fetch)";
    // The accepted range is 1450 to 4000 ms. The lower bound shows that the time-out ended the
    // exchange and not some early failure.
    EXPECT_GE (answeredAfterMs, timeoutMs - 50.0);
    EXPECT_LT (answeredAfterMs, timeoutMs + 2500.0);
    // About 150 ticks of 10 ms fit into 1500 ms, so asking for more than 50 leaves room for a busy
    // machine.
    EXPECT_GT (timer.ticks, 50);
    EXPECT_LT (timer.largestGapMs, 250.0);
    std::printf ("[ figures ] proxied request to a silent server: answered after %.0f ms (time-out %d ms); "
                 "message-thread timer: %d ticks, largest gap %.1f ms\n",
                 answeredAfterMs, timeoutMs, timer.ticks, timer.largestGapMs);

    // The page's own files are still answered at once while proxied requests wait.
    bool pageServed = false;
    // The flag is checked without pumping any messages, so the callback for a local file has to
    // run before serveResource returns.
    fixture.editor->serveResource ("plugin.html", [&] (std::optional<SablewickWebView::Resource> resource)
                                   { pageServed = resource.has_value(); });
    EXPECT_TRUE (pageServed);
}

TEST (PinnedWebView, StaysOnItsOwnRoot)
{
    const auto root = SablewickWebView::getResourceProviderRoot();
    EXPECT_TRUE (SablewickEditor::PinnedWebView::isOwnPage (root));
    EXPECT_TRUE (SablewickEditor::PinnedWebView::isOwnPage (root + "plugin.html?x=1"));
    // An address may arrive without the root's trailing slash, and that form must count as the
    // page's own too.
    EXPECT_TRUE (SablewickEditor::PinnedWebView::isOwnPage (root.trimCharactersAtEnd ("/")));
    EXPECT_FALSE (SablewickEditor::PinnedWebView::isOwnPage ("https://example.com/"));
    // The comparison is case-sensitive, so the upper-cased root is refused like a foreign address.
    EXPECT_FALSE (SablewickEditor::PinnedWebView::isOwnPage (root.toUpperCase()));
}

// Adds the conditions one at a time: first permission and a stale host without a preview, then a
// preview with a fresh host, and at last all three together, which is the first tick that opens a
// device.
TEST (EditorTimer, OpensTheDirectOutputOnlyWhenAllowedStaleAndPreviewing)
{
    EditorFixture f;
    f.editor->setDirectAllowedForTesting (true);
    f.hostStale();
    f.editor->runTimerDuties();
    EXPECT_EQ (f.opens, 0) << "no preview seen";

    f.processor->previewPlay (0.0);
    f.hostFresh();
    f.editor->runTimerDuties();
    EXPECT_EQ (f.opens, 0) << "the host is still calling";

    f.hostStale();
    f.editor->runTimerDuties();
    EXPECT_EQ (f.opens, 1);
    f.editor->runTimerDuties();
    EXPECT_EQ (f.opens, 1) << "an open device is kept";
    // The open device plays the preview in the host's place, so the page is not told that it is
    // silent.
    EXPECT_FALSE (f.pushes.back()["previewSilent"]);

    // The preview is still on, so the host's return alone closes the device, with no waiting time.
    f.hostFresh();
    f.editor->runTimerDuties();
    EXPECT_EQ (f.processor->directDevice, nullptr) << "closed on the first tick the host is back";
}

TEST (EditorTimer, ClosesTwoSecondsAfterThePreviewAndReportsSilenceWhenNotAllowed)
{
    EditorFixture f;
    f.editor->setDirectAllowedForTesting (true);
    f.processor->previewPlay (0.0);
    f.hostStale();
    f.editor->runTimerDuties();
    ASSERT_NE (f.processor->directDevice, nullptr);
    f.processor->previewStop();
    f.editor->runTimerDuties();
    EXPECT_NE (f.processor->directDevice, nullptr) << "kept for 2 s after the last preview";
    // The hold runs on real time, so the test has to sleep past it: 2050 ms against 2000.
    std::this_thread::sleep_for (std::chrono::milliseconds (2050));
    // Keeps the host stale, so the close below comes from the hold running out and not from the
    // host's return.
    f.hostStale();
    f.editor->runTimerDuties();
    EXPECT_EQ (f.processor->directDevice, nullptr);

    // Without permission nothing can play the preview while the host stands still, so the page is
    // told it is silent. The flag clears on the first tick after blocks arrive again.
    EditorFixture logic;
    logic.editor->setDirectAllowedForTesting (false);
    logic.processor->previewPlay (0.0);
    logic.hostStale();
    logic.editor->runTimerDuties();
    EXPECT_EQ (logic.opens, 0);
    EXPECT_TRUE (logic.pushes.back()["previewSilent"]);
    logic.hostFresh();
    logic.editor->runTimerDuties();
    EXPECT_FALSE (logic.pushes.back()["previewSilent"]);
}

TEST (EditorTimer, PushesStateInOrderWithPeaksOnlyWhileCapturing)
{
    EditorFixture f;
    f.editor->runTimerDuties();
    // Refers into pushes, so it is good only until the next tick adds a record and may move the
    // vector's storage.
    const auto& first = f.pushes.back();
    const char* order[] = { "capturing",      "seconds",      "hostBpm",       "captureId",
                            "previewPlaying", "previewArmed", "hostPlaying",   "previewEnded",
                            "previewSilent",  "version",      "previewStarted" };
    auto* props = first.getDynamicObject();
    ASSERT_NE (props, nullptr);
    ASSERT_EQ (props->getProperties().size(), 11);
    // The order of the properties is checked as well as their names, so adding or moving a field
    // in the record means changing this list.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (props->getProperties().getName (i).toString(), order[i]);
    EXPECT_EQ (first["version"].toString(), "0.1.61");

    f.processor->startCapture();
    runBlock (*f.processor, 4800, 0.5f);
    f.editor->runTimerDuties();
    EXPECT_TRUE (f.pushes.back().hasProperty ("peaks"));
    EXPECT_EQ (f.pushes.back()["peaks"].size(), 5);
    // The id stays at 0 while the take is still running; it rises only once the take is finished.
    EXPECT_EQ ((int) f.pushes.back()["captureId"], 0);

    f.processor->stopCapture();
    f.editor->runTimerDuties();
    EXPECT_FALSE (f.pushes.back().hasProperty ("peaks"));
    EXPECT_EQ ((int) f.pushes.back()["captureId"], 1) << "a finished take raises the capture id";
    // A further tick without a new take leaves the id at 1, so it counts takes and not pushes.
    f.editor->runTimerDuties();
    EXPECT_EQ ((int) f.pushes.back()["captureId"], 1);
}

//==============================================================================
namespace
{
/// An editor whose "zkFileDrag" and "zkDragPaths" events are collected, on a clock the test sets.
struct DropFixture
{
    std::unique_ptr<SablewickProcessor> processor = makeProcessor();
    std::unique_ptr<SablewickEditor> editor = std::make_unique<SablewickEditor> (*processor);
    std::vector<juce::var> drags, pathAnswers;
    double nowMs = 1000.0;
    juce::TemporaryFile loop{ ".wav" }, midi{ ".mid" };

    DropFixture()
    {
        // TemporaryFile only picks a name. Writing some text makes the files exist, which they
        // must, because a drop keeps regular files alone.
        loop.getFile().replaceWithText ("RIFF");
        midi.getFile().replaceWithText ("MThd");
        // Reads nowMs at every call, so a test ages a drop by adding to the number instead of
        // sleeping.
        editor->dropClockForTesting = [this] { return nowMs; };
        editor->emitForTesting = [this] (const juce::Identifier& id, const juce::var& record)
        {
            if (id == juce::Identifier ("zkFileDrag"))
                drags.push_back (record);
            else if (id == juce::Identifier ("zkDragPaths"))
                pathAnswers.push_back (record);
        };
    }

    // Sends the page's request and returns the newest answer as one line of JSON. Nothing is
    // pumped in between, so the answer must be emitted before handleFromPage returns. An empty
    // string means no answer at all, which differs from an answer with an empty list.
    juce::String askPaths()
    {
        editor->handleFromPage (juce::JSON::parse (R"({"type": "dragPaths", "id": "d7"})"));
        return pathAnswers.empty() ? juce::String() : juce::JSON::toString (pathAnswers.back(), true);
    }

    // Joins the phases of all drags since the fixture was built, so those of a second drag follow
    // the first.
    juce::String phases() const
    {
        juce::StringArray list;
        for (const auto& record : drags)
            list.add (record["phase"].toString());
        return list.joinIntoString (",");
    }

    // Builds the expected text with the same JSON writer as the answers, so escaping and spacing
    // agree.
    juce::String pathsJson (const juce::StringArray& paths) const
    {
        juce::Array<juce::var> list;
        for (const auto& path : paths)
            list.add (path);
        return juce::JSON::toString (juce::var (list), true);
    }
};
} // namespace

TEST (EditorFileDrop, EachStepOfADragIsToldToThePageAndTheDropNamesTheFiles)
{
    DropFixture f;
    const juce::StringArray files{ f.loop.getFile().getFullPathName(), f.midi.getFile().getFullPathName() };
    ASSERT_TRUE (f.editor->isInterestedInFileDrag (files));

    f.editor->fileDragEnter (files, 100, 100);
    f.editor->fileDragMove (files, 120, 300);
    f.editor->filesDropped (files, 120, 300);
    EXPECT_EQ (f.phases(), "enter,move,drop");
    // While the files are only hovering the page learns no names. The drop brings bare file names,
    // and full paths come only on request.
    EXPECT_FALSE (f.drags[0].hasProperty ("names"));
    EXPECT_EQ (juce::JSON::toString (f.drags[2]["names"], true),
               f.pathsJson ({ f.loop.getFile().getFileName(), f.midi.getFile().getFileName() }));

    // The page asks right after the drop and gets the full paths, in the dropped order.
    EXPECT_EQ (f.askPaths(), R"({"id": "d7", "paths": )" + f.pathsJson (files) + "}");

    // A second drag that goes away again ends in "leave", with no drop between.
    f.editor->fileDragEnter (files, 10, 10);
    f.editor->fileDragExit (files);
    EXPECT_EQ (f.phases(), "enter,move,drop,enter,leave");
}

TEST (EditorFileDrop, OnlyRegularFilesByAbsolutePathAreOffered)
{
    DropFixture f;
    const auto folder = f.loop.getFile().getParentDirectory().getFullPathName();
    const auto missing = folder + "/no such loop.wav";
    // Not one of the four entries qualifies: a folder, a missing file, a relative name and an
    // empty string. A single good entry would be enough to make the drag interesting.
    EXPECT_FALSE (f.editor->isInterestedInFileDrag ({ folder, missing, "relative.wav", "" }));

    const auto loopPath = f.loop.getFile().getFullPathName();
    f.editor->fileDragEnter ({ folder, loopPath }, 0, 0);
    // Of the five entries one remains: the folder, the relative name and the missing file are
    // passed over, and the repeated path is listed once.
    f.editor->filesDropped ({ folder, "relative.wav", missing, loopPath, loopPath }, 0, 0);
    EXPECT_EQ (juce::JSON::toString (f.drags.back()["names"], true), f.pathsJson ({ f.loop.getFile().getFileName() }));
    EXPECT_EQ (f.askPaths(), R"({"id": "d7", "paths": )" + f.pathsJson ({ loopPath }) + "}");
}

TEST (EditorFileDrop, DragPathsIsEmptyWithoutAFreshDrop)
{
    DropFixture f;
    const juce::StringArray files{ f.loop.getFile().getFullPathName() };
    const auto empty = juce::String (R"({"id": "d7", "paths": []})");
    EXPECT_EQ (f.askPaths(), empty); // nothing dropped yet

    // A drag that ends without a drop forgets the drop before it.
    f.editor->filesDropped (files, 0, 0);
    // Entering already forgets the earlier drop, and the exit must not bring it back.
    f.editor->fileDragEnter (files, 0, 0);
    f.editor->fileDragExit (files);
    EXPECT_EQ (f.askPaths(), empty);

    // So does a new drag entering, and the drop ages out.
    f.editor->filesDropped (files, 0, 0);
    f.editor->fileDragEnter (files, 0, 0);
    EXPECT_EQ (f.askPaths(), empty);
    f.editor->filesDropped (files, 0, 0);
    // The first step leaves the drop 1 ms short of holdMs, the second puts it 1 ms past, so the
    // limit is tested from both sides.
    f.nowMs += DroppedFiles::holdMs - 1.0;
    EXPECT_NE (f.askPaths(), empty);
    f.nowMs += 2.0;
    EXPECT_EQ (f.askPaths(), empty);
}
