#pragma once

#include "DroppedFiles.h"
#include "EditorLayout.h"
#include "MidiRelay.h"
#include "PageResources.h"
#include "PinnedWebView.h"
#include "ProcessorCommandsAdapter.h"
#include "SystemDesktop.h"
#include "bridge/BridgeDispatcher.h"
#include "bridge/BridgeLog.h"
#include "bridge/JobPool.h"
#include "desktop/DesktopServices.h"
#include "export/ExportStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

class SablewickProcessor;

/// The plugin window: the page in a web view above the export strip, laid out by EditorLayout,
/// and the timer that drives them. Every 100 ms the timer pushes the processor's state as
/// "zkFromNative", notices a finished take, opens the direct output while the host has stopped
/// calling the processor during a preview, and lets the MIDI relay look for new devices. The
/// page's requests ("zkToNative") go to the bridge dispatcher; its virtual paths are served here.
/// Files dragged onto the window from outside are taken here (the web view's own window never
/// sees them) and announced to the page as "zkFileDrag".
///
/// Message thread.
class SablewickEditor : public juce::AudioProcessorEditor, public juce::FileDragAndDropTarget, private juce::Timer
{
public:
    using DesktopServices = tamberlo::DesktopServices;
    using PinnedWebView = tamberlo::PinnedWebView;

    explicit SablewickEditor (SablewickProcessor& processor);
    ~SablewickEditor() override;

    void resized() override;

    /// Builds and emits one "zkFromNative" state push.
    void pushState();

    /// One record the page sent as "zkToNative"; see tamberlo::BridgeDispatcher.
    void handleFromPage (const juce::var& record);

    //==============================================================================
    // Files dragged onto the window. Each step is told to the page as "zkFileDrag" {"phase":
    // "enter" | "move" | "leave" | "drop", and on "drop" "names": the dropped files' names}; the
    // page then asks for the paths with "dragPaths" and reads them with "readSample".

    /// True when the drag carries at least one regular file named by an absolute path.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /// The paths "dragPaths" answers: the system's drag pasteboard, then the latest drop onto
    /// this window while it is fresh.
    juce::StringArray draggedPaths() const;

    /// Test hook: the clock (milliseconds) that ages a drop; the high-resolution clock otherwise.
    std::function<double()> dropClockForTesting;

    //==============================================================================
    /// What the dispatcher and the export strip ask of the desktop: the system's own by default
    /// (SystemDesktop); tests put fakes here.
    DesktopServices desktop;

    /// Answers the web view for a path under its root through `reply`: at once for the page's
    /// own files, from the proxy pool for a path proxied to the maker's servers (a full pool, a
    /// failed or timed-out exchange, or a closing editor answer no resource). `reply` may run on
    /// a worker thread.
    void serveResource (const juce::String& pathWithQuery, SablewickWebView::ResourceReply reply);

    /// The total time a proxied exchange may take (PageResources::proxyTimeoutMs); tests shorten
    /// it. Read when a request starts.
    int proxyTimeoutMs = tamberlo::PageResources::proxyTimeoutMs;

    /// Background jobs ("stretchAudio", "readSample", "apiPost") run on `jobWorkers` threads with
    /// at most `jobQueueLimit` waiting; proxied resources on a pool of the same shape. A request
    /// beyond that gets its failure answer at once ("busy", status 0, no resource).
    static constexpr int jobWorkers = 2;
    static constexpr std::size_t jobQueueLimit = 16;

    /// The launcher behind the default `desktop.openInBrowser`.
    tamberlo::BrowserLauncher& getBrowserLauncher() noexcept { return systemDesktop.getBrowserLauncher(); }

    /// Whether this host may use the direct output (not the standalone app, not AAX, not Logic
    /// Pro, GarageBand or MainStage).
    static bool isDirectOutputAllowed (const SablewickProcessor& processor);

    //==============================================================================
    // State read by tests.
    int getCaptureId() const noexcept { return captureId; }
    bool isHostStale() const noexcept { return hostStale; }
    bool isDirectAllowed() const noexcept { return directAllowed; }
    bool previewSilent() const noexcept;
    PinnedWebView* getWebView() const noexcept { return webView.get(); }

    /// The timer's duties, callable from tests.
    void runTimerDuties() { timerCallback(); }
    /// Replaces the direct-output opener (tests use a fake device); the default opens the
    /// system's default output.
    std::function<bool()> openDirect;
    /// Test hook: take the place of the host detection.
    void setDirectAllowedForTesting (bool allowed) noexcept { directAllowed = allowed; }
    /// Test hook: answers resource requests before the page's own resources do.
    std::function<std::optional<tamberlo::PageResources::Resource> (const juce::String& pathWithQuery)> serveForTesting;
    /// Test hook: where emitted events go instead of the web view (event id, record).
    std::function<void (const juce::Identifier&, const juce::var&)> emitForTesting;

    /// Test hooks: the export the strip shows, the strip and the MIDI relay.
    const juce::String& getExportFilename() const noexcept { return exportStrip.getExportFilename(); }
    const juce::String& getExportBase64() const noexcept { return exportStrip.getExportBase64(); }
    tamberlo::ExportStrip& getExportStrip() noexcept { return exportStrip; }
    tamberlo::MidiRelay& getMidiRelay() noexcept { return midiRelay; }
    /// Background answers not yet emitted or dropped, across all editors; tests wait for 0.
    static int backgroundAnswersInFlight() noexcept { return tamberlo::BridgeDispatcher::backgroundAnswersInFlight(); }

private:
    void timerCallback() override;
    void emitFileDrag (const char* phase);
    double dropClockMs() const;
    void emit (const juce::Identifier& eventId, const juce::var& record);
    /// Sends `record` to the dispatcher, then to the test-only request log.
    void receiveFromPage (const juce::var& record);

    SablewickProcessor& processor;
    tamberlo::ProcessorCommandsAdapter commands{ processor };
    tamberlo::SystemDesktop systemDesktop;
    tamberlo::PageResources resources;
    std::unique_ptr<PinnedWebView> webView;
    tamberlo::ExportStrip exportStrip;
    tamberlo::MidiRelay midiRelay;
    /// Set when the editor starts closing: proxied exchanges in flight stop.
    std::shared_ptr<std::atomic<bool>> closing = std::make_shared<std::atomic<bool>> (false);
    bool wasCapturing = false;
    bool directAllowed = false;
    bool hostStale = false;
    double lastPreviewMs = -1.0e9;
    int captureId = 0;
    tamberlo::DroppedFiles droppedFiles;
    /// The jobs this editor started. The destructor cancels and joins them before anything else
    /// is torn down, so no job runs plugin code once the editor has gone.
    std::unique_ptr<tamberlo::JobPool> proxyJobs = std::make_unique<tamberlo::JobPool> (jobWorkers, jobQueueLimit);
    std::unique_ptr<tamberlo::JobPool> jobs = std::make_unique<tamberlo::JobPool> (jobWorkers, jobQueueLimit);
    std::unique_ptr<tamberlo::BridgeDispatcher> dispatcher;
    tamberlo::BridgeLog bridgeLog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SablewickEditor)
};
