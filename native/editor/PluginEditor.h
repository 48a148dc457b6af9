#pragma once

#include "BrowserLauncher.h"
#include "DroppedFiles.h"
#include "EditorLayout.h"
#include "PageResources.h"
#include "audio/SessionState.h"
#include "bridge/JobPool.h"
#include "webview/SablewickWebView.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

class SablewickProcessor;

/// The plugin window: the page in a web view above the export strip. Serves the page and its
/// virtual paths, receives every page request on "zkToNative", pushes the processor's state as
/// "zkFromNative" every 100 ms, and opens the direct output while the host has stopped calling
/// the processor during a preview. Files dragged onto the window from outside are taken here
/// (the web view's own window never sees them) and announced to the page as "zkFileDrag".
///
/// Message thread.
class SablewickEditor : public juce::AudioProcessorEditor, public juce::FileDragAndDropTarget, private juce::Timer
{
public:
    explicit SablewickEditor (SablewickProcessor& processor);
    ~SablewickEditor() override;

    void resized() override;

    /// Builds and emits one "zkFromNative" state push.
    void pushState();

    /// Every record the page sends as "zkToNative": a request named by its "type" (exact,
    /// case-sensitive), each field read by name with its default. Unknown types are ignored.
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

    /// Posts `json` to the maker's API server under "/plugin/" in the background and answers
    /// "zkApiResult"; a path that could leave that folder or that server is refused silently.
    void apiPost (const juce::String& reqId, const juce::String& path, const juce::String& json);

    //==============================================================================
    // Saving exports.

    /// Saves the current export through a save dialog on the Desktop; no answer to the page.
    void saveExportViaDialog();
    /// Writes `bytes` into ~/Downloads under a free name, or through a save dialog when that
    /// folder is missing or refuses the file, and answers "zkSaved".
    void saveDownload (const juce::String& fileName, juce::MemoryBlock bytes);
    void emitSaved (bool ok, const juce::String& fileName, const juce::String& fullPath);

    //==============================================================================
    // MIDI input.

    /// Sends one "zkMidiIn".
    void emitMidiHit (int note, int velocity, bool played);
    /// Standalone: enables each MIDI input the first time it is seen and lists the enabled ones;
    /// plugin: tells the page MIDI comes from the host. Answers "zkMidiDevices".
    void syncMidiInputs();

    /// Note-ons from the standalone app's MIDI devices, forwarded to the page from the device
    /// thread by way of the message thread.
    class MidiTap : public juce::MidiInputCallback
    {
    public:
        explicit MidiTap (SablewickEditor& editor) : owner (editor) {}
        /// MIDI device thread.
        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    private:
        SablewickEditor& owner;
    };

    /// Every 10 ms hands up to 16 waiting note-ons from the processor's hit queue to the page.
    class HitPump : public juce::Timer
    {
    public:
        explicit HitPump (SablewickEditor& editor) : owner (editor) {}
        void timerCallback() override;

        static constexpr int intervalMs = 10;
        static constexpr int eventsPerTick = 16;

    private:
        SablewickEditor& owner;
    };

    /// The web view that refuses to leave the page's own root.
    class PinnedWebView : public SablewickWebView
    {
    public:
        using SablewickWebView::SablewickWebView;
        bool pageAboutToLoad (const juce::String& url) override { return isOwnPage (url); }

        /// True for URLs under the resource root (its trailing "/" removed; case-sensitive).
        static bool isOwnPage (const juce::String& url);
    };

    /// The export strip along the bottom of the window: a dark hint until the page hands over an
    /// export, then a gold bar that drags the export file into the host or, clicked, saves it.
    class DragBar : public juce::Component
    {
    public:
        explicit DragBar (SablewickEditor& editor) : owner (editor) {}
        void paint (juce::Graphics& g) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

        bool isHovered() const noexcept { return hover; }
        bool isDragging() const noexcept { return dragging; }

        /// A press that moved this far (rounded) or more starts a drag; less is a click.
        static constexpr int dragThresholdPx = 5;

    private:
        bool hasExport() const noexcept;

        SablewickEditor& owner;
        bool hover = false;
        bool dragging = false;
    };

    //==============================================================================
    /// What the editor asks of the desktop. The defaults use the real dialogs, browser,
    /// clipboard, folders and drag; tests put fakes here.
    struct DesktopServices
    {
        struct Dialog
        {
            juce::String title;
            juce::File initialFile;
            juce::String patterns;
            int flags = 0;
        };
        /// Receives the chosen files; an empty list for a cancelled dialog.
        using DialogDone = std::function<void (const juce::Array<juce::File>&)>;
        /// Opens a dialog without blocking; a new one replaces (and closes) the one before.
        std::function<void (const Dialog&, DialogDone)> openDialog;
        /// Gets only addresses BrowserLauncher::isSafeUrl accepts; the default hands them to the
        /// editor's launcher.
        std::function<void (const juce::String& url)> openInBrowser;
        std::function<juce::String()> clipboardText;
        /// Starts an external drag of one file; `ended` runs once when it is over. False when
        /// no drag started.
        std::function<bool (const juce::File&, juce::Component& source, std::function<void()> ended)> dragFile;
        juce::File home, desktop, music, temp;
    };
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
    tamberlo::BrowserLauncher& getBrowserLauncher() noexcept { return browserLauncher; }

    /// Whether this host may use the direct output (not the standalone app, not AAX, not Logic
    /// Pro, GarageBand or MainStage).
    static bool isDirectOutputAllowed (const SablewickProcessor& processor);

    //==============================================================================
    // State read by tests and by the export strip.
    float uiScale = 1.0f;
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

    /// The maker's servers, fixed at build time (environment overrides for development).
    static juce::String apiBaseUrl();
    static juce::String downloadServerUrl();

    /// Test hooks: the export the strip shows, the strip and the pump.
    const juce::String& getExportFilename() const noexcept { return exportFilename; }
    const juce::String& getExportBase64() const noexcept { return exportBase64; }
    DragBar& getExportStrip() noexcept { return exportStrip; }
    HitPump& getHitPump() noexcept { return hitPump; }
    MidiTap& getMidiTap() noexcept { return midiTap; }
    /// Background answers (stretch, sample read, API post) not yet emitted or dropped, across
    /// all editors; tests wait for 0.
    static int backgroundAnswersInFlight() noexcept;

private:
    void timerCallback() override;
    void emitFileDrag (const char* phase);
    double dropClockMs() const;
    void emit (const juce::Identifier& eventId, const juce::var& record);

    // Requests with more to them than a processor call.
    void onReady();
    void sourceAudioChunk (const juce::var& record);
    void sourceAudioEnd (const juce::var& record);
    void stretchAudio (const juce::var& record);
    void pickSamples (const juce::String& mode);
    void readSample (const juce::var& record);
    /// Opens a dialog through `desktop`; `done` runs only while this editor is still open.
    void openDialog (const DesktopServices::Dialog& dialog, DesktopServices::DialogDone done);
    /// Runs `work` on the job pool and emits its record as `eventId` on the message thread,
    /// unless this editor has closed by then (`work` gets the pool's cancel flag). A full pool
    /// emits `busyAnswer` at once instead.
    void answerLater (const juce::Identifier& eventId,
                      std::function<juce::var (const std::atomic<bool>& cancelled)> work,
                      const juce::var& busyAnswer);
    /// "openExternal": a safe https address goes to `desktop.openInBrowser`; anything else does
    /// nothing.
    void openExternal (const juce::String& url);

    struct PendingSource
    {
        juce::String id, name;
        double bpm = 0.0;
        juce::MemoryBlock bytes;
    };

    SablewickProcessor& processor;
    tamberlo::SavedSession sessionSnapshot;
    int readyCount = 0;
    tamberlo::PageResources resources;
    std::unique_ptr<PinnedWebView> webView;
    DragBar exportStrip{ *this };
    juce::String exportFilename, exportBase64;
    PendingSource pendingSource;
    std::unique_ptr<juce::FileChooser> fileChooser;
    MidiTap midiTap{ *this };
    HitPump hitPump{ *this };
    juce::StringArray seenMidiInputs, knownMidiInputs;
    int midiPollTick = 0;
    std::shared_ptr<std::atomic<bool>> aliveToken = std::make_shared<std::atomic<bool>> (true);
    /// Set when the editor starts closing: proxied exchanges in flight stop.
    std::shared_ptr<std::atomic<bool>> closing = std::make_shared<std::atomic<bool>> (false);
    tamberlo::BrowserLauncher browserLauncher;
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SablewickEditor)
};
