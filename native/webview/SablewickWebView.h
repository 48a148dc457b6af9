#pragma once

#include "HelperRestartLimit.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tamberlo::webview
{
class FrameChannel;
class HelperProcess;
struct Frame;
} // namespace tamberlo::webview

/// A web view component: the page runs in a WebKitGTK helper process (`tamberlo-webview`) whose
/// window is embedded here over XEmbed.
///
/// Pages are served from the custom scheme root "tamberlo://app/" by the resource provider; the
/// page talks to native code through `window.__JUCE__.backend` (`emitEvent`, `addEventListener`,
/// `removeEventListener`), and native code answers with `emitEventIfBrowserIsVisible`. Records of
/// any size (hundreds of megabytes) travel without freezing either side.
///
/// If the helper dies, it is started again and the page reloaded (the page asks for its state
/// again as it does on every start), at most `maxHelperRestarts` times within
/// `helperRestartWindowMs`. Beyond that, or when the helper cannot start at all, the reason goes
/// to the log, the component paints a plain message (or, when the first start failed, an empty
/// panel) and every call keeps working as a no-op.
///
/// Message thread, unless a member says otherwise.
class SablewickWebView : public juce::Component
{
public:
    /// One answer of the resource provider: the bytes and their MIME type.
    struct Resource
    {
        std::vector<std::byte> data;
        juce::String mimeType;
    };

    /// Called on the message thread with the request's path relative to the root, including the
    /// query after "?" when there is one ("plugin.html", "capture.wav?id=7", "" for the root).
    /// No resource answers 404.
    using ResourceProvider = std::function<std::optional<Resource> (const juce::String& pathWithQuery)>;
    /// Answers one resource request: to be called once, on any thread, at once or later (a reply
    /// reaching a view that has closed, or a helper that has been replaced, is dropped).
    using ResourceReply = std::function<void (std::optional<Resource>)>;
    /// Called on the message thread like `ResourceProvider`, but answers through `reply`, so a
    /// slow answer (a network exchange) can be made on a worker while the page waits for it.
    using AsyncResourceProvider = std::function<void (const juce::String& pathWithQuery, ResourceReply reply)>;
    /// Called on the message thread with the record a page event carried.
    using EventListener = std::function<void (const juce::var& record)>;

    class Options
    {
    public:
        [[nodiscard]] Options withResourceProvider (ResourceProvider provider) const
        {
            if (! provider)
                return withAsyncResourceProvider ({});
            return withAsyncResourceProvider (
                [provider = std::move (provider)] (const juce::String& path, ResourceReply reply)
                { reply (provider (path)); });
        }

        [[nodiscard]] Options withAsyncResourceProvider (AsyncResourceProvider provider) const
        {
            auto copy = *this;
            copy.resourceProvider = std::move (provider);
            return copy;
        }

        [[nodiscard]] Options withEventListener (const juce::Identifier& eventId, EventListener listener) const
        {
            auto copy = *this;
            copy.eventListeners.emplace_back (eventId, std::move (listener));
            return copy;
        }

        const AsyncResourceProvider& getResourceProvider() const noexcept { return resourceProvider; }
        const std::vector<std::pair<juce::Identifier, EventListener>>& getEventListeners() const noexcept
        {
            return eventListeners;
        }

    private:
        AsyncResourceProvider resourceProvider;
        std::vector<std::pair<juce::Identifier, EventListener>> eventListeners;
    };

    /// Starts the helper process at once; the page shows once it has embedded itself.
    explicit SablewickWebView (const Options& options);
    ~SablewickWebView() override;

    /// The root URL the resource provider answers under: "tamberlo://app/".
    static juce::String getResourceProviderRoot();

    /// Loads a URL (after `pageAboutToLoad` allows it).
    void goToURL (const juce::String& url);

    /// Sends one event to the page's listeners for `eventId`, in call order, when this component
    /// is visible. Events reaching a page that has no listener for them are dropped quietly. The
    /// record is serialised later on a background thread: do not modify it after the call.
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& record);

    /// Asked before every navigation, the first included; true lets it proceed. The default
    /// allows everything.
    virtual bool pageAboutToLoad (const juce::String& url);

    /// True while the helper process runs and its channel is open.
    bool isHelperRunning() const;
    /// The helper's process id, or -1 (tests use it to kill the helper).
    int getHelperProcessId() const;

    /// A dead helper is started again at most this many times within `helperRestartWindowMs`.
    static constexpr int maxHelperRestarts = 3;
    static constexpr double helperRestartWindowMs = 60000.0;
    /// The pause between a helper's death and its restart.
    static constexpr int helperRestartDelayMs = 200;
    /// Drawn in place of the page once the helper has died too often or cannot start again.
    static constexpr const char* stoppedMessage = "The page stopped working. Close and reopen the window to try again.";

    /// True from a helper's death until its replacement has been started.
    bool isRestartPending() const noexcept { return restartPending; }
    /// True once restarts have ended and the component shows `stoppedMessage`.
    bool isShowingStoppedMessage() const noexcept { return stopped; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

private:
    /// Runs the web view's pending restart and collects helpers that have been killed.
    class RestartTimer : public juce::Timer
    {
    public:
        explicit RestartTimer (SablewickWebView& view) : owner (view) {}
        void timerCallback() override { owner.restartTimerFired(); }

    private:
        SablewickWebView& owner;
    };

    bool startHelper();
    void sendNavigate (const juce::String& url);
    void restartTimerFired();
    void handleFrameOnReaderThread (tamberlo::webview::Frame&& frame);
    void handleChannelClosed (bool broken);
    void embedPlug (unsigned long windowId);
    void answerResourceRequest (std::uint64_t requestId, const juce::String& pathWithQuery);
    /// Sends a resource reply to the helper that asked (`generation`), if it still runs.
    void sendResourceReply (std::uint64_t generation, std::uint64_t requestId, const std::optional<Resource>& resource);
    void answerNavigationRequest (std::uint64_t requestId, const juce::String& url);
    void sendNavigationReply (std::uint64_t requestId, bool allowed);
    void deliverPageEvent (const juce::var& message);
    /// Receives drops for the window this component is on now (see XdndDrops).
    void followDropWindow();

    Options options;
    juce::Component::SafePointer<SablewickWebView> self{ this };
    std::unique_ptr<tamberlo::webview::HelperProcess> helper;
    std::unique_ptr<tamberlo::webview::FrameChannel> channel;
    /// Counts helper starts: a late resource reply goes only to the helper that asked for it.
    std::uint64_t helperGeneration = 0;
    std::unique_ptr<juce::XEmbedComponent> embedded;
    unsigned long embeddedWindowId = 0;
    /// The peer window attached to XdndDrops, or 0.
    unsigned long dropWindow = 0;
    /// The address of the latest `goToURL`, loaded again by a restarted helper.
    juce::String pageUrl;
    tamberlo::webview::HelperRestartLimit restartLimit{ maxHelperRestarts, helperRestartWindowMs };
    /// Killed helpers not yet reaped.
    std::vector<std::unique_ptr<tamberlo::webview::HelperProcess>> exitedHelpers;
    bool restartPending = false;
    bool stopped = false;
    RestartTimer restartTimer{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SablewickWebView)
};
