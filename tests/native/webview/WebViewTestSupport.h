#pragma once

#include "webview/SablewickWebView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tamberlo::test
{

/// Runs `fn` on the message thread and waits for its result. Test thread only.
template <typename Fn>
auto onMessageThread (Fn fn) -> decltype (fn())
{
    using Result = decltype (fn());
    std::promise<Result> promise;
    juce::MessageManager::callAsync (
        [&]
        {
            if constexpr (std::is_void_v<Result>)
            {
                fn();
                promise.set_value();
            }
            else
                promise.set_value (fn());
        });
    return promise.get_future().get();
}

/// Script for test pages that send audio: `wavBase64 (channels, frames, rate, level)` gives a
/// 16-bit PCM WAV of a constant level as base64, `bytesBase64 (bytes)` any bytes as base64.
inline const char* testWavScript = R"JS(
function bytesBase64(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 8192) binary += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return btoa(binary);
}
function wavBase64(channels, frames, rate, level) {
  const size = 44 + frames * channels * 2;
  const view = new DataView(new ArrayBuffer(size));
  const text = (at, s) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  text(0, "RIFF"); view.setUint32(4, size - 8, true); text(8, "WAVE"); text(12, "fmt ");
  view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, channels, true);
  view.setUint32(24, rate, true); view.setUint32(28, rate * channels * 2, true);
  view.setUint16(32, channels * 2, true); view.setUint16(34, 16, true);
  text(36, "data"); view.setUint32(40, frames * channels * 2, true);
  for (let i = 0; i < frames * channels; i++) view.setInt16(44 + 2 * i, Math.round(level * 32767), true);
  return bytesBase64(new Uint8Array(view.buffer));
}
)JS";

/// The page the tests load: it answers "zkCommand" events with `zkToNative` records and keeps a
/// 5 ms timer whose ticks and longest gap show whether the page stayed responsive.
inline const char* testPageHtml = R"HTML(<!doctype html>
<html><body><script>
const backend = window.__JUCE__.backend;
const send = (record) => backend.emitEvent("zkToNative", record);
let ticks = 0, maxGapMs = 0, last = performance.now();
setInterval(() => { const now = performance.now(); maxGapMs = Math.max(maxGapMs, now - last); last = now; ticks++; }, 5);
backend.addEventListener("zkCommand", async (c) => {
  if (c.cmd === "echo") send({ type: "echo", seq: c.seq });
  else if (c.cmd === "fetch") {
    const results = [];
    for (const path of c.paths) {
      try {
        const r = await fetch(path);
        results.push({ path, status: r.status, ok: r.ok, contentType: r.headers.get("content-type") || "", text: await r.text() });
      } catch (e) { results.push({ path, error: String(e) }); }
    }
    send({ type: "fetched", results });
  }
  else if (c.cmd === "store") { localStorage.setItem("tamberlo-test", c.value); send({ type: "stored" }); }
  else if (c.cmd === "leave") { location.href = c.url; setTimeout(() => send({ type: "stayed", href: location.href }), 1000); }
  else if (c.cmd === "resetTimer") { ticks = 0; maxGapMs = 0; last = performance.now(); send({ type: "timerReset" }); }
  else if (c.cmd === "paint") {
    document.documentElement.style.background = c.color;
    document.body.style.background = c.color;
    requestAnimationFrame(() => requestAnimationFrame(() => send({ type: "painted" })));
  }
  else if (c.cmd === "timer") send({ type: "timer", ticks, maxGapMs });
  else if (c.cmd === "bigToNative") send({ type: "big", data: "x".repeat(c.length) });
  else if (c.cmd === "bigToPage") send({ type: "gotBig", length: c.data.length, last: c.data.slice(-1) });
});
window.addEventListener("keydown", (e) => send({ type: "key", key: e.key }));
send({ type: "ready", stored: localStorage.getItem("tamberlo-test") });
</script></body></html>
)HTML";

/// A desktop window holding one web view that serves the test page, records what the page
/// sends, and refuses navigation outside the resource root.
class PageHarness
{
public:
    PageHarness()
    {
        constructedAt = std::chrono::steady_clock::now();
        onMessageThread ([this] { window = std::make_unique<Window> (*this); });
    }

    ~PageHarness()
    {
        onMessageThread ([this] { window.reset(); });
        for (auto& replier : lateRepliers)
            replier.join();
    }

    /// Waits for the first record whose "type" is `type` and removes it from the queue; a void
    /// var after the time-out. Test thread.
    juce::var waitForRecord (const juce::String& type, double timeoutSec = 30.0)
    {
        std::unique_lock<std::mutex> guard (lock);
        juce::var found;
        changed.wait_for (guard, std::chrono::duration<double> (timeoutSec),
                          [&]
                          {
                              for (auto it = records.begin(); it != records.end(); ++it)
                                  if (it->getProperty ("type", {}).toString() == type)
                                  {
                                      found = *it;
                                      records.erase (it);
                                      return true;
                                  }
                              return false;
                          });
        return found;
    }

    /// Seconds from construction to the arrival of the first page record.
    double secondsToFirstRecord() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::chrono::duration<double> (firstRecordAt - constructedAt).count();
    }

    void sendCommand (const juce::var& record)
    {
        onMessageThread ([&] { window->view.emitEventIfBrowserIsVisible ("zkCommand", record); });
    }

    std::vector<juce::String> requestedPaths() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return paths;
    }

    std::vector<juce::String> askedUrls() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return urls;
    }

    /// Where the window sits on the screen (no window manager moves it under Xvfb).
    static constexpr int windowX = 40, windowY = 40, windowWidth = 800, windowHeight = 600;

    int helperPid() const
    {
        return onMessageThread ([this] { return window->view.getHelperProcessId(); });
    }

    SablewickWebView& view() { return window->view; }

    /// Closes the window (destroying the web view) on the message thread if `condition` holds
    /// for the view there, in the same step; true when it did. Test thread.
    bool closeIf (const std::function<bool (SablewickWebView&)>& condition)
    {
        return onMessageThread (
            [&]
            {
                if (window == nullptr || ! condition (window->view))
                    return false;
                window.reset();
                return true;
            });
    }

private:
    class View : public SablewickWebView
    {
    public:
        View (PageHarness& h, const Options& options) : SablewickWebView (options), harness (h) {}

        bool pageAboutToLoad (const juce::String& url) override
        {
            {
                const std::lock_guard<std::mutex> guard (harness.lock);
                harness.urls.push_back (url);
            }
            return url.startsWith (getResourceProviderRoot().trimCharactersAtEnd ("/"));
        }

    private:
        PageHarness& harness;
    };

    struct Window : juce::Component
    {
        explicit Window (PageHarness& h) : view (h, h.makeOptions())
        {
            addAndMakeVisible (view);
            setBounds (windowX, windowY, windowWidth, windowHeight);
            addToDesktop (0);
            setVisible (true);
            view.goToURL (SablewickWebView::getResourceProviderRoot());
        }

        void resized() override { view.setBounds (getLocalBounds()); }

        View view;
    };

    SablewickWebView::Options makeOptions()
    {
        return SablewickWebView::Options{}
            .withAsyncResourceProvider (
                [this] (const juce::String& path, SablewickWebView::ResourceReply reply)
                {
                    {
                        const std::lock_guard<std::mutex> guard (lock);
                        paths.push_back (path);
                    }
                    // "late.json" is answered 300 ms later from another thread, as a proxied
                    // resource is.
                    if (path == "late.json")
                        lateRepliers.emplace_back (
                            [reply]
                            {
                                std::this_thread::sleep_for (std::chrono::milliseconds (300));
                                reply (resourceOf ("{\"late\":true}", "application/json"));
                            });
                    else if (path.isEmpty())
                        reply (resourceOf (testPageHtml, "text/html"));
                    else if (path.upToFirstOccurrenceOf ("?", false, false) == "data.json")
                        reply (resourceOf ("{\"hello\":\"world\"}", "application/json"));
                    else
                        reply (std::nullopt);
                })
            .withEventListener ("zkToNative",
                                [this] (const juce::var& record)
                                {
                                    const std::lock_guard<std::mutex> guard (lock);
                                    if (records.empty() && firstRecordAt == std::chrono::steady_clock::time_point())
                                        firstRecordAt = std::chrono::steady_clock::now();
                                    records.push_back (record);
                                    changed.notify_all();
                                });
    }

    static SablewickWebView::Resource resourceOf (const char* text, const char* mimeType)
    {
        const auto* bytes = reinterpret_cast<const std::byte*> (text);
        return { std::vector<std::byte> (bytes, bytes + std::strlen (text)), mimeType };
    }

    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<juce::var> records;
    std::vector<juce::String> paths, urls;
    std::chrono::steady_clock::time_point constructedAt, firstRecordAt;
    std::unique_ptr<Window> window;
    /// Threads answering "late.json" (message thread adds them; joined by the destructor).
    std::vector<std::thread> lateRepliers;
};

/// A record with its fields given as name/value pairs.
inline juce::var recordOf (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        object->setProperty (name, value);
    return juce::var (object);
}

} // namespace tamberlo::test
