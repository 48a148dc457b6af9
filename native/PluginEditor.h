#pragma once

#include "EditorLayout.h"
#include "PageResources.h"
#include "SessionState.h"
#include "webview/SablewickWebView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

class SablewickProcessor;

/// The plugin window: the page in a web view above the export strip. Serves the page and its
/// virtual paths, receives every page request on "zkToNative", pushes the processor's state as
/// "zkFromNative" every 100 ms, and opens the direct output while the host has stopped calling
/// the processor during a preview.
///
/// Message thread.
class SablewickEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit SablewickEditor (SablewickProcessor& processor);
    ~SablewickEditor() override;

    void resized() override;

    /// Builds and emits one "zkFromNative" state push.
    void pushState();

    /// Every record the page sends as "zkToNative".
    void handleFromPage (const juce::var& record);

    /// The web view that refuses to leave the page's own root.
    class PinnedWebView : public SablewickWebView
    {
    public:
        using SablewickWebView::SablewickWebView;
        bool pageAboutToLoad (const juce::String& url) override { return isOwnPage (url); }

        /// True for URLs under the resource root (its trailing "/" removed; case-sensitive).
        static bool isOwnPage (const juce::String& url);
    };

    /// The export strip along the bottom of the window.
    class DragBar : public juce::Component
    {
    public:
        explicit DragBar (SablewickEditor& editor) : owner (editor) {}
        void paint (juce::Graphics& g) override;

    private:
        SablewickEditor& owner;
    };

    /// The answer the web view gets for a path under its root.
    std::optional<tamberlo::PageResources::Resource> serveResource (const juce::String& pathWithQuery) const;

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
    /// Test hook: where emitted events go instead of the web view (event id, record).
    std::function<void (const juce::Identifier&, const juce::var&)> emitForTesting;

    /// The maker's servers, fixed at build time (environment overrides for development).
    static juce::String apiBaseUrl();
    static juce::String downloadServerUrl();

private:
    void timerCallback() override;
    void emit (const juce::Identifier& eventId, const juce::var& record);

    SablewickProcessor& processor;
    tamberlo::SavedSession sessionSnapshot;
    int readyCount = 0;
    tamberlo::PageResources resources;
    std::unique_ptr<PinnedWebView> webView;
    DragBar exportStrip{ *this };
    juce::String exportFilename, exportBase64;
    std::shared_ptr<std::atomic<bool>> aliveToken = std::make_shared<std::atomic<bool>> (true);
    bool wasCapturing = false;
    bool directAllowed = false;
    bool hostStale = false;
    double lastPreviewMs = -1.0e9;
    int captureId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SablewickEditor)
};
