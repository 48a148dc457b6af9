/*
 * Connects the page, the processor and the desktop. Page requests go to the dispatcher, whose
 * hooks reach back into the strip, the drag state and emit(). The timer samples the processor's
 * atomics, derives take and preview state from them, and pushes the result through that same
 * emit(). Resource requests are answered in place or on the proxy pool. The order of construction
 * and teardown matters: the dispatcher must exist before the web view can deliver a request, and
 * the timers and jobs must end before the dispatcher goes.
 */
#include "PluginEditor.h"

#include "DirectOutputOpener.h"
#include "LaunchFiles.h"
#include "StatePush.h"
#include "audio/PluginProcessor.h"
#include "bridge/MakerServers.h"
#include "export/FileDrag.h"

#include <juce_audio_utils/juce_audio_utils.h>

#if JucePlugin_Build_Standalone
// The standalone wrapper's holder: the editor switches its input muting off and sets up default
// devices.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

namespace
{
constexpr int timerIntervalMs = 100;
// Four timer ticks: a gap of 250 ms between blocks does not yet make the host stale.
constexpr double hostStaleAfterMs = 400.0;
// How long the direct output stays open after the last tick that saw a preview playing, so a short
// pause between previews does not close and reopen the device.
constexpr double directHoldMs = 2000.0;

/// The page's address, with the maker's addresses set in the environment as query parameters,
/// "restore=1" when the page's "ready" will be answered with a session to restore (its first
/// starter then waits for that answer), and for test runs TAMBERLO_PAGE_QUERY (letters, digits
/// and "=&_.-" only, anything else is ignored), e.g. "theme=aurora&tour=0".
juce::String pageAddress (bool restoring)
{
    const auto root = SablewickWebView::getResourceProviderRoot();
    juce::StringArray query;
    query.add (tamberlo::MakerServers::pageAddressOverrides());
    if (restoring)
        query.add ("restore=1");
    const auto testQuery = juce::SystemStats::getEnvironmentVariable ("TAMBERLO_PAGE_QUERY", {});
    // An unset variable gives an empty string, which passes this test and is removed below.
    if (testQuery.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789=&_.-"))
        query.add (testQuery);
    // An empty entry would leave a stray "&" in the joined query.
    query.removeEmptyStrings();
    // The bare root is enough without a query, as PageResources answers it with plugin.html. With
    // no address overrides, restoring and "tour=0" give "plugin.html?restore=1&tour=0" after the
    // root.
    return query.isEmpty() ? root : root + "plugin.html?" + query.joinIntoString ("&");
}
} // namespace

juce::AudioProcessorEditor* createSablewickEditor (SablewickProcessor& processor)
{
    return new SablewickEditor (processor);
}

bool SablewickEditor::isDirectOutputAllowed (const SablewickProcessor& processor)
{
    if (processor.isStandalone() || processor.wrapperType == juce::AudioProcessor::wrapperType_AAX)
        return false;
    const juce::PluginHostType host;
    return ! (host.isLogic() || host.isGarageBand() || host.isMainStage());
}

// Several lambdas capture `this` before dispatcher and webView are set. The ones that can run that
// early test the pointer first, as the restore source and emit() do.
SablewickEditor::SablewickEditor (SablewickProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p),
      resources (tamberlo::PageResources::Sources{
          tamberlo::MakerServers::apiBaseUrl(),
          tamberlo::MakerServers::downloadServerUrl(),
          [&p] { return p.captureWav(); },
          [this] { return dispatcher != nullptr ? dispatcher->offeredSession().srcWav : juce::MemoryBlock(); },
          {}, // proxied paths are fetched on the proxy pool by serveResource, never by serve()
      }),
      exportStrip (desktop, [this] (const juce::Identifier& id, const juce::var& record) { emit (id, record); }),
      midiRelay (p, [this] (const juce::Identifier& id, const juce::var& record) { emit (id, record); })
{
    openDirect = [this] { return tamberlo::openDirectOutput (processor); };
    desktop = systemDesktop.services();

    tamberlo::BridgeDispatcher::Hooks hooks;
    hooks.emit = [this] (const juce::Identifier& id, const juce::var& record) { emit (id, record); };
    // Sends the state at once, where the page would otherwise wait up to 100 ms for the next tick.
    hooks.pageReady = [this]
    {
        pushState();
        midiRelay.syncInputs();
    };
    hooks.draggedPaths = [this] { return draggedPaths(); };
    hooks.currentExport = [this] {
        return tamberlo::BridgeDispatcher::ExportFile{ exportStrip.getExportFilename(), exportStrip.getExportBase64() };
    };
    hooks.setExport = [this] (const tamberlo::BridgeDispatcher::ExportFile& file)
    { exportStrip.setExport (file.filename, file.base64); };
    hooks.saveExport = [this] { exportStrip.saveExportViaDialog(); };
    hooks.saveDownload = [this] (const juce::String& fileName, juce::MemoryBlock bytes)
    { exportStrip.saveDownload (fileName, std::move (bytes)); };
    // Must precede the web view: handleFromPage uses the dispatcher without a null test, and the
    // page's address depends on its restore offer. The hooks are moved in, so they have to be
    // complete by now.
    dispatcher =
        std::make_unique<tamberlo::BridgeDispatcher> (commands, desktop, *jobs, std::move (hooks), p.savedSession());

    const auto options =
        SablewickWebView::Options{}
            .withAsyncResourceProvider ([this] (const juce::String& path, SablewickWebView::ResourceReply reply)
                                        { serveResource (path, std::move (reply)); })
            .withEventListener ("zkToNative", [this] (const juce::var& record) { receiveFromPage (record); });
    webView = std::make_unique<PinnedWebView> (options);
    addAndMakeVisible (*webView);
    webView->goToURL (pageAddress (dispatcher->offersRestoreAtFirstStart()));

    addAndMakeVisible (exportStrip);

#if JucePlugin_Build_Standalone
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        holder->getMuteInputValue().setValue (false);
        auto& devices = holder->deviceManager;
        // Defaults are set up only when no device is open, which leaves a working setup alone.
        if (devices.getCurrentAudioDevice() == nullptr)
        {
            // A processor without an input bus gives a null pointer and asks for no inputs.
            const auto* input = processor.getBus (true, 0);
            const int inputs = input != nullptr ? input->getNumberOfChannels() : 0;
            // A non-empty result is an error message. The second attempt asks for output only, so
            // a missing or refused input does not leave the app silent.
            if (devices.initialiseWithDefaultDevices (inputs, 2).isNotEmpty())
                devices.initialiseWithDefaultDevices (0, 2);
        }
    }
#endif
    midiRelay.start();

    setResizable (true, true);
    setResizeLimits (680, 540, 3060, 2430);
    // Setting the size calls resized(), which lays out the strip and the web view, so both are
    // made and the limits set beforehand.
    setSize (tamberlo::EditorLayout::baseWidth, tamberlo::EditorLayout::baseHeight);

    directAllowed = isDirectOutputAllowed (processor);
    startTimer (timerIntervalMs);
}

SablewickEditor::~SablewickEditor()
{
    // The timers stop first, or a later tick could reopen the direct output or push state during
    // teardown.
    stopTimer();
    midiRelay.stopTimer();
    // Cancel and join every job first: none may run plugin code once the editor has gone.
    closing->store (true);
    // The closing flag, set just before, lets a running fetch stop early; otherwise this join
    // could last as long as the exchange's time limit.
    proxyJobs.reset();
    jobs.reset();
    // Goes only after both pools are joined, so no job outlives it.
    dispatcher.reset();
    // The device belongs to the processor, which outlives the window, so it would otherwise stay
    // open.
    processor.closeDirectOutput();
}

void SablewickEditor::handleFromPage (const juce::var& record) { dispatcher->handle (record); }

void SablewickEditor::receiveFromPage (const juce::var& record)
{
    handleFromPage (record);
    // Logged after handling, so the export name written is the one in force once the request has
    // been carried out.
    bridgeLog.write (record, exportStrip.getExportFilename());
    // Standalone: the file it was started with, as if dropped (a plugin never reads its host's
    // command line).
    if (processor.isStandalone())
        if (const auto launched = tamberlo::LaunchFiles::takeForPage (record); launched.isNotEmpty())
            filesDropped ({ launched }, 0, 0);
}

void SablewickEditor::resized()
{
    const auto layout = tamberlo::EditorLayout::forSize (getWidth(), getHeight());
    exportStrip.setScale (layout.uiScale);
    exportStrip.setBounds (layout.strip);
    if (webView != nullptr)
        webView->setBounds (layout.webView);
    exportStrip.repaint();
}

bool SablewickEditor::previewSilent() const noexcept
{
    // A preview is unheard when it plays while the host calls no blocks and this host may not use
    // the direct output. hostStale is as old as the last tick.
    const bool playing = processor.mainPlaying.load() != 0 || processor.shotPlaying.load() != 0;
    return ! processor.isStandalone() && ! directAllowed && hostStale && playing;
}

void SablewickEditor::timerCallback()
{
    const auto& capture = processor.getCapture();
    const bool capturing = capture.isCapturing();
    // Counts a take on the tick where capturing turns from true to false, and only if it holds
    // audio. The page can tell a new take by the changed id: the first finished one moves it from
    // 0 to 1.
    if (wasCapturing && ! capturing && capture.sampleRate() > 0.0 && capture.seconds() > 0.0)
        ++captureId;
    wasCapturing = capturing;

    const double now = SablewickProcessor::nowMs();
    // Both times must come from nowMs(). A last block 450 ms ago makes the host stale; one 350 ms
    // ago does not.
    hostStale = now - processor.lastBlockMs.load() > hostStaleAfterMs;
    if (processor.mainPlaying.load() != 0 || processor.shotPlaying.load() != 0)
        lastPreviewMs = now;

    // While a preview plays the difference is 0; after it ends the device is held until 2000 ms
    // have passed. The initial -1.0e9 keeps it shut before the first preview.
    if (directAllowed && hostStale && now - lastPreviewMs < directHoldMs)
    {
        // The null test avoids reopening on every tick. The result is ignored: if no device came
        // of it, the next tick tries again.
        if (processor.directDevice == nullptr && openDirect)
            openDirect();
    }
    else if (processor.directDevice != nullptr)
    {
        // Reached when host blocks resume, when the hold runs out or when direct output is not
        // allowed.
        processor.closeDirectOutput();
    }

    midiRelay.pollDevices();
    // Comes last so the push carries the take id and staleness worked out in this tick.
    pushState();
}

void SablewickEditor::pushState()
{
    emit ("zkFromNative", tamberlo::makeStatePush (processor, captureId, previewSilent()));
}

void SablewickEditor::emit (const juce::Identifier& eventId, const juce::var& record)
{
    // A test sink replaces the web view entirely. The view is null during early construction, and
    // events are then dropped.
    if (emitForTesting)
        emitForTesting (eventId, record);
    else if (webView != nullptr)
        webView->emitEventIfBrowserIsVisible (eventId, record);
}

bool SablewickEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! tamberlo::DroppedFiles::acceptable (files).isEmpty();
}

void SablewickEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    // A new drag clears the previous drop, so its paths cannot be given out as part of this one.
    droppedFiles.forget();
    emitFileDrag ("enter");
}

void SablewickEditor::fileDragMove (const juce::StringArray&, int, int) { emitFileDrag ("move"); }

void SablewickEditor::fileDragExit (const juce::StringArray&)
{
    droppedFiles.forget();
    emitFileDrag ("leave");
}

void SablewickEditor::filesDropped (const juce::StringArray& files, int, int)
{
    const auto paths = tamberlo::DroppedFiles::acceptable (files);
    // Stored before the event goes out, because the page answers "drop" by asking for the paths,
    // which draggedPaths() reads from here.
    droppedFiles.remember (paths, dropClockMs());

    juce::Array<juce::var> names;
    for (const auto& path : paths)
        names.add (juce::File (path).getFileName());
    // The var made from this pointer takes a counted reference and frees the object, so there is
    // no delete.
    auto* record = new juce::DynamicObject();
    record->setProperty ("phase", "drop");
    record->setProperty ("names", names);
    emit ("zkFileDrag", juce::var (record));
}

juce::StringArray SablewickEditor::draggedPaths() const
{
    auto paths = tamberlo::filesOnDragPasteboard();
    paths.addArray (droppedFiles.current (dropClockMs()));
    return paths;
}

void SablewickEditor::emitFileDrag (const char* phase)
{
    auto* record = new juce::DynamicObject();
    record->setProperty ("phase", phase);
    emit ("zkFileDrag", juce::var (record));
}

double SablewickEditor::dropClockMs() const
{
    // Drops are stamped and aged by this one clock; mixing two would make their age meaningless.
    return dropClockForTesting ? dropClockForTesting() : SablewickProcessor::nowMs();
}

void SablewickEditor::serveResource (const juce::String& pathWithQuery, SablewickWebView::ResourceReply reply)
{
    const auto toView =
        [] (std::optional<tamberlo::PageResources::Resource> resource) -> std::optional<SablewickWebView::Resource>
    {
        if (! resource.has_value())
            return std::nullopt;
        // Copies the bytes, since the source block ends with this call.
        const auto* bytes = static_cast<const std::byte*> (resource->data.getData());
        return SablewickWebView::Resource{ { bytes, bytes + resource->data.getSize() }, resource->mimeType };
    };

    // A hook that returns nothing lets the request go on to the real resources.
    if (serveForTesting)
        if (auto resource = serveForTesting (pathWithQuery))
            return reply (toView (std::move (resource)));

    const auto request = resources.proxyRequestFor (pathWithQuery);
    if (! request.has_value())
        return reply (toView (resources.serveLocal (pathWithQuery)));

    // The exchange runs on a proxy worker, bounded in time and size; the message thread goes on.
    const tamberlo::PageResources::HttpGet get = [timeoutMs = proxyTimeoutMs, stop = closing] (const juce::URL& url)
    { return tamberlo::PageResources::fetch (url, timeoutMs, stop.get()); };
    // The job holds copies and a shared closing flag, never the editor itself. A refused job does
    // not run, so the reply below is the only one for that request.
    if (! proxyJobs->submit (
            [request = *request, get, reply, toView] (const std::atomic<bool>& cancelled) {
                // A job cancelled before it starts answers without opening a connection; one
                // already fetching is stopped through the closing flag.
                reply (cancelled.load() ? std::nullopt : toView (tamberlo::PageResources::fetchProxied (request, get)));
            }))
        reply (std::nullopt);
}
