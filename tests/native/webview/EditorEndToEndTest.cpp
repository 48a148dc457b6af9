// The editor with its real web view and helper process: a test page talks to the dispatcher
// over the bridge as the product's page does, and reports what it received by fetching
// "report?..." paths, which the test reads from the editor's resource requests.

#include "EditorOnScreen.h"
#include "TestSupport.h"
#include "WebViewTestSupport.h"
#include "audio/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace tamberlo::test;

namespace
{
// The page runs as a chain, each link started by an answer from the plugin. "ready" brings the
// restore offer, whose handler reports it, hands over a buffer and starts playback; the stretch
// request sent 50 ms after loading brings a result, whose handler reports the WAV's shape and
// sends the export. Listeners are added before the first record goes out, so no answer can be
// missed. The frame count is the data size over the frame size: 96000 bytes of mono 32-bit audio
// are 96000 / 4 = 24000 frames.
const std::string bridgePage = R"HTML(<!doctype html>
<html><body><script>
const backend = window.__JUCE__.backend;
const send = (record) => backend.emitEvent("zkToNative", record);
const report = (fields) => fetch("report?" + new URLSearchParams(fields).toString()).catch(() => {});
const seen = [];
["zkFromNative", "zkMidiDevices"].forEach((id) => backend.addEventListener(id, () => seen.push(id)));

)HTML" + std::string (testWavScript)
                               + R"HTML(
// The format tag, channels, bits and frame count of a WAV given as base64.
function wavShape(base64) {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const view = new DataView(bytes.buffer);
  const shape = { tag: 0, channels: 0, bits: 0, frames: -1 };
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = String.fromCharCode(...bytes.subarray(at, at + 4));
    const size = view.getUint32(at + 4, true);
    if (id === "fmt ") Object.assign(shape, { tag: view.getUint16(at + 8, true), channels: view.getUint16(at + 10, true), bits: view.getUint16(at + 22, true) });
    if (id === "data") { shape.frames = size / (shape.channels * shape.bits / 8); break; }
    at += 8 + size + (size & 1);
  }
  return shape;
}

backend.addEventListener("zkRestore", (offer) => {
  report({ step: "ready", before: seen.at(-1) || "", restore: String(offer.restore), uiState: offer.uiState || "", midi: String(seen.includes("zkMidiDevices")) });
  send({ type: "previewBuffer", base64: wavBase64(2, 48000, 48000, 0.5), loopEndSec: 1 });
  send({ type: "previewPlay" });
  report({ step: "playing" });
});
backend.addEventListener("zkStretchResult", (answer) => {
  const shape = answer.base64 ? wavShape(answer.base64) : {};
  report({ step: "stretched", reqId: answer.reqId, error: answer.error || "", ...shape });
  send({ type: "exportState", filename: "Fill 7 - 120bpm.wav", base64: wavBase64(1, 10, 48000, 0.1) });
  report({ step: "exported" });
});
setTimeout(() => send({ type: "ready" }), 0);
setTimeout(() => send({ type: "stretchAudio", reqId: "s1", ratio: 2, base64: wavBase64(1, 48000, 48000, 0.25) }), 50);
</script></body></html>
)HTML";

/// Polls `condition` for up to five seconds.
bool eventually (const std::function<bool()>& condition)
{
    // 250 attempts of 20 ms make the five seconds. The condition runs once more after the loop,
    // even when it has just held, so it must be repeatable and stay true.
    for (int attempt = 0; attempt < 250 && ! condition(); ++attempt)
        juce::Thread::sleep (20);
    return condition();
}

/// The processor and its editor in a desktop window, with the test page served at the root.
struct EditorOnScreen
{
    // Declared before the editor so that it is destroyed after it: the editor is opened on this
    // processor.
    std::unique_ptr<SablewickProcessor> processor = makeProcessor();
    std::unique_ptr<SablewickEditor> editor;
    // Guards the report list, which the resource callback appends to while the test thread
    // searches it.
    std::mutex lock;
    std::condition_variable changed;
    // Kept in order of arrival and not cleared, so occurrences count from the start of the test,
    // across a restart of the page.
    std::vector<juce::URL> reports;

    EditorOnScreen()
    {
        editor = openEditorOnScreen (
            *processor,
            [this] (const juce::String& path) -> std::optional<tamberlo::PageResources::Resource>
            {
                if (path.isEmpty())
                    return tamberlo::PageResources::Resource{ juce::MemoryBlock (bridgePage.data(), bridgePage.size()),
                                                              "text/html" };
                // Any other path is left to the page's own resources.
                if (! path.startsWith ("report?"))
                    return std::nullopt;
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    // The prefix makes the relative path a whole URL, so that juce::URL splits the
                    // query into names and values.
                    reports.push_back (juce::URL ("tamberlo://app/" + path));
                }
                // Notified after the lock is released, so a woken waiter does not run straight
                // into a held mutex.
                changed.notify_all();
                return tamberlo::PageResources::Resource{ juce::MemoryBlock ("ok", 2), "text/plain" };
            });
    }

    ~EditorOnScreen()
    {
        // The serving callback uses the lock and the list through this object, so the editor must
        // go before the members do, and on the message thread.
        onMessageThread ([this] { editor.reset(); });
    }

    /// The query parameters of the `occurrence`th report of `step` (1 for the first), waiting up
    /// to `timeoutSec`.
    std::map<juce::String, juce::String>
    waitForReport (const juce::String& step, int occurrence = 1, double timeoutSec = 30.0)
    {
        std::unique_lock<std::mutex> guard (lock);
        std::map<juce::String, juce::String> fields;
        // The predicate is tried before the first wait, so a report that came in earlier is found
        // at once. On a timeout the map stays empty, which the tests read as "never arrived".
        changed.wait_for (guard, std::chrono::duration<double> (timeoutSec),
                          [&]
                          {
                              int seen = 0;
                              for (const auto& url : reports)
                              {
                                  const auto& names = url.getParameterNames();
                                  const auto& values = url.getParameterValues();
                                  // The count rises only for a matching step. For the second
                                  // "ready", the first match makes it 1 and is passed over, and
                                  // the next makes it 2 and is taken. A URL without a step yields
                                  // an empty string here and does not match.
                                  if (values[names.indexOf ("step")] != step || ++seen < occurrence)
                                      continue;
                                  for (int i = 0; i < names.size(); ++i)
                                      fields[names[i]] = values[i];
                                  return true;
                              }
                              return false;
                          });
        return fields;
    }
};
} // namespace

TEST (EditorEndToEnd, ThePageTalksToTheDispatcherOverTheBridge)
{
    EditorOnScreen screen;

    auto ready = screen.waitForReport ("ready");
    ASSERT_FALSE (ready.empty()) << "the page never got its restore offer";
    EXPECT_EQ (ready["before"], "zkFromNative") << "a state push comes just before the offer";
    EXPECT_EQ (ready["restore"], "false");
    EXPECT_EQ (ready["midi"], "false") << "the plugin takes MIDI only from the host's blocks";

    // Bridge records and resource requests travel separately: wait for the effect itself.
    ASSERT_FALSE (screen.waitForReport ("playing").empty());
    EXPECT_TRUE (eventually ([&] { return screen.processor->mainPlaying.load() == 1; }));
    // No host thread runs in this test, so the block is pulled by hand; its peak should be the 0.5
    // level the page gave its buffer.
    const auto block = runBlock (*screen.processor, 512);
    EXPECT_NEAR (block.getMagnitude (0, 0, 512), 0.5f, 0.01f) << "the page's buffer plays";

    auto stretched = screen.waitForReport ("stretched");
    ASSERT_FALSE (stretched.empty());
    EXPECT_EQ (stretched["reqId"], "s1");
    EXPECT_EQ (stretched["error"], "");
    // The page sent 48000 frames with a ratio of 2, and 48000 / 2 = 24000 come back.
    EXPECT_EQ (stretched["frames"], "24000");
    EXPECT_EQ (stretched["channels"], "1");
    EXPECT_EQ (stretched["bits"], "32");
    EXPECT_EQ (stretched["tag"], "3") << "IEEE float";

    ASSERT_FALSE (screen.waitForReport ("exported").empty());
    // The export record may arrive after the report that follows it, so the name is polled, with
    // each look made on the message thread that owns the editor.
    EXPECT_TRUE (
        eventually ([&] { return onMessageThread ([&] { return screen.editor->getExportFilename().isNotEmpty(); }); }));
    onMessageThread (
        [&]
        {
            EXPECT_EQ (screen.editor->getExportFilename(), "Fill 7 - 120bpm.wav");
            auto& strip = screen.editor->getExportStrip();
            const auto image = strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f);
            const auto grip = image.getPixelAt (15, strip.getHeight() / 2 - 1);
            EXPECT_GT (grip.getRed(), 150) << "the strip is in its gold, ready state";
            // Tells gold from a bright grey: a pixel of 180, 180, 180 passes the check above but
            // has no lead of red over blue.
            EXPECT_GT (grip.getRed(), grip.getBlue() + 80);
        });
}

TEST (EditorEndToEnd, AKilledHelperComesBackAndThePageGetsItsStateAgain)
{
    EditorOnScreen screen;
    ASSERT_FALSE (screen.waitForReport ("ready").empty());
    // The export ends the page's chain, so nothing from the first page is still on its way when
    // the helper is killed, and a second "stretched" can only come from the new page.
    ASSERT_FALSE (screen.waitForReport ("exported").empty());

    // What the page has handed to the session since it started.
    const juce::String uiState = R"({"screen":"fills","bars":4})";
    const auto firstPid = onMessageThread (
        [&]
        {
            screen.processor->setUiState (uiState);
            screen.processor->setSourceAudio ("Loop A", 120.0, true, juce::MemoryBlock());
            return screen.editor->getWebView()->getHelperProcessId();
        });
    // Must hold before the kill: a pid of 0 or below would send the signal to a whole group of
    // processes, this one included.
    ASSERT_GT (firstPid, 0);
    ASSERT_EQ (kill (firstPid, SIGKILL), 0);
    const auto killedAt = std::chrono::steady_clock::now();

    // The first page's report is still in the list, so the second one is asked for. The reloaded
    // script starts with an empty event list, which makes "before" speak for the new page alone.
    auto ready = screen.waitForReport ("ready", 2);
    ASSERT_FALSE (ready.empty()) << "the page never came back";
    std::printf ("[ figures ] editor: helper killed to the page's restore offer again: %.0f ms\n",
                 std::chrono::duration<double> (std::chrono::steady_clock::now() - killedAt).count() * 1000);
    EXPECT_EQ (ready["before"], "zkFromNative") << "a state push comes just before the offer";
    EXPECT_EQ (ready["restore"], "true");
    EXPECT_EQ (ready["uiState"], uiState);
    const auto secondPid = onMessageThread ([&] { return screen.editor->getWebView()->getHelperProcessId(); });
    EXPECT_GT (secondPid, 0);
    EXPECT_NE (secondPid, firstPid);

    // A request that a background job answers makes the round trip again.
    auto stretched = screen.waitForReport ("stretched", 2);
    ASSERT_FALSE (stretched.empty());
    EXPECT_EQ (stretched["reqId"], "s1");
    EXPECT_EQ (stretched["error"], "");
    EXPECT_EQ (stretched["frames"], "24000");
}
