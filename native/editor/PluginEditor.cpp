#include "PluginEditor.h"

#include "DirectOutputOpener.h"
#include "LaunchFiles.h"
#include "MidiInputSync.h"
#include "StatePush.h"
#include "audio/PluginProcessor.h"
#include "bridge/WavBridgeCodec.h"
#include "export/FileDrag.h"

#include <juce_audio_utils/juce_audio_utils.h>

#if JucePlugin_Build_Standalone
// The standalone wrapper's holder: the editor switches its input muting off and sets up default
// devices.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

#ifndef TAMBERLO_API_BASE_URL
#define TAMBERLO_API_BASE_URL "https://api.sablewick.example"
#endif
#ifndef TAMBERLO_DOWNLOAD_SERVER_URL
#define TAMBERLO_DOWNLOAD_SERVER_URL "https://download.sablewick.example"
#endif

namespace
{
constexpr int timerIntervalMs = 100;
constexpr double hostStaleAfterMs = 400.0;
constexpr double directHoldMs = 2000.0;
// Without a device-change notice from the framework, the MIDI device list is compared this often.
constexpr int midiDevicePollTicks = 10;

/// Answers of background jobs not yet emitted or dropped.
std::atomic<int> answersInFlight{ 0 };

SablewickEditor::DesktopServices systemServices (std::unique_ptr<juce::FileChooser>& chooser,
                                                 tamberlo::BrowserLauncher& launcher)
{
    SablewickEditor::DesktopServices desktop;
    desktop.openDialog = [&chooser] (const SablewickEditor::DesktopServices::Dialog& dialog,
                                     SablewickEditor::DesktopServices::DialogDone done)
    {
        chooser = std::make_unique<juce::FileChooser> (dialog.title, dialog.initialFile, dialog.patterns);
        chooser->launchAsync (dialog.flags, [done = std::move (done)] (const juce::FileChooser& closed)
                              { done (closed.getResults()); });
    };
    desktop.openInBrowser = [&launcher] (const juce::String& url) { launcher.open (url); };
    desktop.clipboardText = [] { return juce::SystemClipboard::getTextFromClipboard(); };
    desktop.dragFile = [] (const juce::File& file, juce::Component& source, std::function<void()> ended)
    { return tamberlo::startFileDrag (file, source, std::move (ended)); };
    desktop.home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    desktop.desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    desktop.music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    desktop.temp = tamberlo::dragTempFolder();
    return desktop;
}

/// Test runs only: TAMBERLO_PAGE_QUERY (letters, digits and "=&_.-") is appended to the page's
/// address, e.g. "theme=aurora&tour=0"; anything else is ignored.
juce::String pageAddress()
{
    const auto root = SablewickWebView::getResourceProviderRoot();
    const auto query = juce::SystemStats::getEnvironmentVariable ("TAMBERLO_PAGE_QUERY", {});
    if (query.isEmpty() || ! query.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789=&_.-"))
        return root;
    return root + "plugin.html?" + query;
}

/// Test runs only: with TAMBERLO_BRIDGE_LOG naming a file, one line per page request is appended
/// to it: milliseconds since the editor opened, the type and, for "previewBuffer", "loopEndSec"
/// and the length of the decoded audio in seconds, for "previewGain" the gain, for "exportState"
/// the export's size in bytes and, last, the file name the export strip then shows. With
/// TAMBERLO_PHRASE_DUMP naming a folder as well, what those two hand over is also written there
/// as it came: each "previewBuffer" WAV as phrase-1.wav, phrase-2.wav and so on, each export as
/// export-1.bin, export-2.bin and so on (the line then names it).
class BridgeLog
{
public:
    BridgeLog()
        : file (juce::SystemStats::getEnvironmentVariable ("TAMBERLO_BRIDGE_LOG", {})),
          dumpFolder (juce::SystemStats::getEnvironmentVariable ("TAMBERLO_PHRASE_DUMP", {}))
    {
    }

    /// Called once the editor has handled the record; `stripName` is the export file name the
    /// export strip shows after it.
    void write (const juce::var& record, const juce::String& stripName)
    {
        if (file.isEmpty() || ! juce::File::isAbsolutePath (file))
            return;
        const auto type = record.getProperty ("type", {}).toString();
        auto line = juce::String (juce::Time::getMillisecondCounterHiRes() - openedMs, 0) + " " + type;
        if (type == "previewBuffer")
        {
            juce::AudioBuffer<float> audio;
            double rate = 0.0;
            const bool ok = tamberlo::decodeWavBase64 (record.getProperty ("base64", {}).toString(), audio, rate);
            line << " loopEndSec=" << juce::String ((double) record.getProperty ("loopEndSec", 0.0), 6)
                 << " audioSec=" << juce::String (ok && rate > 0.0 ? audio.getNumSamples() / rate : 0.0, 6);
            dump (record, "phrase-" + juce::String (++phrases) + ".wav");
        }
        else if (type == "exportState")
        {
            juce::MemoryBlock bytes;
            tamberlo::decodeBase64Strict (record.getProperty ("base64", {}).toString(), bytes);
            const auto dumped = dump (record, "export-" + juce::String (++exports) + ".bin");
            line << " bytes=" << juce::String ((juce::int64) bytes.getSize());
            if (dumped.isNotEmpty())
                line << " dump=" << dumped;
            line << " filename=" << stripName;
        }
        else if (type == "previewGain")
        {
            line << " gain=" << juce::String ((double) record.getProperty ("gain", 1.0), 6);
        }
        else if (type == "previewPlay" || type == "previewArm")
        {
            line << " offsetSec=" << juce::String ((double) record.getProperty ("offsetSec", 0.0), 6);
        }
        juce::File (file).appendText (line + "\n");
    }

private:
    /// Writes the record's base64 bytes into the dump folder as `name`; the name when written.
    juce::String dump (const juce::var& record, const juce::String& name) const
    {
        juce::MemoryBlock bytes;
        if (! juce::File::isAbsolutePath (dumpFolder)
            || ! tamberlo::decodeBase64Strict (record.getProperty ("base64", {}).toString(), bytes)
            || ! juce::File (dumpFolder).getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()))
            return {};
        return name;
    }

    juce::String file, dumpFolder;
    int phrases = 0, exports = 0;
    double openedMs = juce::Time::getMillisecondCounterHiRes();
};

juce::String settingOrEnvironment (const char* variable, const char* builtIn)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    return value.isNotEmpty() ? value : juce::String (builtIn);
}
} // namespace

juce::String SablewickEditor::apiBaseUrl()
{
    return settingOrEnvironment ("TAMBERLO_API_BASE_URL", TAMBERLO_API_BASE_URL);
}

juce::String SablewickEditor::downloadServerUrl()
{
    return settingOrEnvironment ("TAMBERLO_DOWNLOAD_SERVER_URL", TAMBERLO_DOWNLOAD_SERVER_URL);
}

bool SablewickEditor::PinnedWebView::isOwnPage (const juce::String& url)
{
    auto root = getResourceProviderRoot();
    while (root.endsWithChar ('/'))
        root = root.dropLastCharacters (1);
    return url.startsWith (root);
}

bool SablewickEditor::isDirectOutputAllowed (const SablewickProcessor& processor)
{
    if (processor.isStandalone() || processor.wrapperType == juce::AudioProcessor::wrapperType_AAX)
        return false;
    const juce::PluginHostType host;
    return ! (host.isLogic() || host.isGarageBand() || host.isMainStage());
}

SablewickEditor::SablewickEditor (SablewickProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), sessionSnapshot (p.savedSession()),
      resources (tamberlo::PageResources::Sources{
          apiBaseUrl(),
          downloadServerUrl(),
          [&p] { return p.captureWav(); },
          [this] { return sessionSnapshot.srcWav; },
          {}, // proxied paths are fetched on the proxy pool by serveResource, never by serve()
      })
{
    openDirect = [this] { return tamberlo::openDirectOutput (processor); };
    desktop = systemServices (fileChooser, browserLauncher);

    const auto options =
        SablewickWebView::Options{}
            .withAsyncResourceProvider ([this] (const juce::String& path, SablewickWebView::ResourceReply reply)
                                        { serveResource (path, std::move (reply)); })
            .withEventListener ("zkToNative",
                                [this, log = std::make_shared<BridgeLog>()] (const juce::var& record)
                                {
                                    handleFromPage (record);
                                    log->write (record, exportFilename);
                                    // Standalone: the file it was started with, as if dropped (a
                                    // plugin never reads its host's command line).
                                    if (processor.isStandalone())
                                        if (const auto launched = tamberlo::LaunchFiles::takeForPage (record);
                                            launched.isNotEmpty())
                                            filesDropped ({ launched }, 0, 0);
                                });
    webView = std::make_unique<PinnedWebView> (options);
    addAndMakeVisible (*webView);
    webView->goToURL (pageAddress());

    addAndMakeVisible (exportStrip);

#if JucePlugin_Build_Standalone
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        holder->getMuteInputValue().setValue (false);
        auto& devices = holder->deviceManager;
        if (devices.getCurrentAudioDevice() == nullptr)
        {
            const auto* input = processor.getBus (true, 0);
            const int inputs = input != nullptr ? input->getNumberOfChannels() : 0;
            if (devices.initialiseWithDefaultDevices (inputs, 2).isNotEmpty())
                devices.initialiseWithDefaultDevices (0, 2);
        }
        devices.addMidiInputDeviceCallback ({}, &midiTap);
        syncMidiInputs();
        knownMidiInputs = tamberlo::midiDeviceIdentifiers (juce::MidiInput::getAvailableDevices());
    }
#endif
    if (! processor.isStandalone() && processor.acceptsMidi())
        hitPump.startTimer (HitPump::intervalMs);

    setResizable (true, true);
    setResizeLimits (680, 540, 3060, 2430);
    setSize (tamberlo::EditorLayout::baseWidth, tamberlo::EditorLayout::baseHeight);

    directAllowed = isDirectOutputAllowed (processor);
    startTimer (timerIntervalMs);
}

SablewickEditor::~SablewickEditor()
{
    stopTimer();
    hitPump.stopTimer();
    aliveToken->store (false);
    // Cancel and join every job first: none may run plugin code once the editor has gone.
    closing->store (true);
    proxyJobs.reset();
    jobs.reset();
#if JucePlugin_Build_Standalone
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        holder->deviceManager.removeMidiInputDeviceCallback ({}, &midiTap);
#endif
    fileChooser.reset();
    processor.closeDirectOutput();
}

int SablewickEditor::backgroundAnswersInFlight() noexcept { return answersInFlight.load(); }

void SablewickEditor::answerLater (const juce::Identifier& eventId,
                                   std::function<juce::var (const std::atomic<bool>&)> work,
                                   const juce::var& busyAnswer)
{
    ++answersInFlight;
    const juce::Component::SafePointer<SablewickEditor> safe (this);
    const bool queued = jobs->submit (
        [safe, eventId, work = std::move (work)] (const std::atomic<bool>& cancelled)
        {
            // A job still queued when the editor closes is not started; one that was cancelled
            // has no one to answer.
            auto answer = cancelled.load() ? juce::var() : work (cancelled);
            if (cancelled.load()
                || ! juce::MessageManager::callAsync (
                    [safe, eventId, answer]
                    {
                        if (auto* editor = safe.getComponent())
                            editor->emit (eventId, answer);
                        --answersInFlight;
                    }))
                --answersInFlight;
        });
    if (! queued)
    {
        --answersInFlight;
        emit (eventId, busyAnswer);
    }
}

void SablewickEditor::openDialog (const DesktopServices::Dialog& dialog, DesktopServices::DialogDone done)
{
    if (! desktop.openDialog)
        return;
    const juce::Component::SafePointer<SablewickEditor> safe (this);
    desktop.openDialog (dialog,
                        [safe, done = std::move (done)] (const juce::Array<juce::File>& chosen)
                        {
                            if (safe != nullptr)
                                done (chosen);
                        });
}

void SablewickEditor::resized()
{
    const auto layout = tamberlo::EditorLayout::forSize (getWidth(), getHeight());
    uiScale = layout.uiScale;
    exportStrip.setBounds (layout.strip);
    if (webView != nullptr)
        webView->setBounds (layout.webView);
    exportStrip.repaint();
}

bool SablewickEditor::previewSilent() const noexcept
{
    const bool playing = processor.mainPlaying.load() != 0 || processor.shotPlaying.load() != 0;
    return ! processor.isStandalone() && ! directAllowed && hostStale && playing;
}

void SablewickEditor::timerCallback()
{
    const auto& capture = processor.getCapture();
    const bool capturing = capture.isCapturing();
    if (wasCapturing && ! capturing && capture.sampleRate() > 0.0 && capture.seconds() > 0.0)
        ++captureId;
    wasCapturing = capturing;

    const double now = SablewickProcessor::nowMs();
    hostStale = now - processor.lastBlockMs.load() > hostStaleAfterMs;
    if (processor.mainPlaying.load() != 0 || processor.shotPlaying.load() != 0)
        lastPreviewMs = now;

    if (directAllowed && hostStale && now - lastPreviewMs < directHoldMs)
    {
        if (processor.directDevice == nullptr && openDirect)
            openDirect();
    }
    else if (processor.directDevice != nullptr)
    {
        processor.closeDirectOutput();
    }

#if JucePlugin_Build_Standalone
    if (juce::StandalonePluginHolder::getInstance() != nullptr && ++midiPollTick >= midiDevicePollTicks)
    {
        midiPollTick = 0;
        auto identifiers = tamberlo::midiDeviceIdentifiers (juce::MidiInput::getAvailableDevices());
        if (identifiers != knownMidiInputs)
        {
            knownMidiInputs = std::move (identifiers);
            syncMidiInputs();
        }
    }
#endif

    pushState();
}

void SablewickEditor::pushState()
{
    emit ("zkFromNative", tamberlo::makeStatePush (processor, captureId, previewSilent()));
}

void SablewickEditor::emit (const juce::Identifier& eventId, const juce::var& record)
{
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
    droppedFiles.remember (paths, dropClockMs());

    juce::Array<juce::var> names;
    for (const auto& path : paths)
        names.add (juce::File (path).getFileName());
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
    return dropClockForTesting ? dropClockForTesting() : SablewickProcessor::nowMs();
}

void SablewickEditor::serveResource (const juce::String& pathWithQuery, SablewickWebView::ResourceReply reply)
{
    const auto toView =
        [] (std::optional<tamberlo::PageResources::Resource> resource) -> std::optional<SablewickWebView::Resource>
    {
        if (! resource.has_value())
            return std::nullopt;
        const auto* bytes = static_cast<const std::byte*> (resource->data.getData());
        return SablewickWebView::Resource{ { bytes, bytes + resource->data.getSize() }, resource->mimeType };
    };

    if (serveForTesting)
        if (auto resource = serveForTesting (pathWithQuery))
            return reply (toView (std::move (resource)));

    const auto request = resources.proxyRequestFor (pathWithQuery);
    if (! request.has_value())
        return reply (toView (resources.serveLocal (pathWithQuery)));

    // The exchange runs on a proxy worker, bounded in time and size; the message thread goes on.
    const tamberlo::PageResources::HttpGet get = [timeoutMs = proxyTimeoutMs, stop = closing] (const juce::URL& url)
    { return tamberlo::PageResources::fetch (url, timeoutMs, stop.get()); };
    if (! proxyJobs->submit (
            [request = *request, get, reply, toView] (const std::atomic<bool>& cancelled) {
                reply (cancelled.load() ? std::nullopt : toView (tamberlo::PageResources::fetchProxied (request, get)));
            }))
        reply (std::nullopt);
}
