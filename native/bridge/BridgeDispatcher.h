#pragma once

#include "JobPool.h"
#include "ProcessorCommands.h"
#include "audio/SessionState.h"
#include "desktop/DesktopServices.h"
#include "export/PackFolder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tamberlo
{

/// The native end of the bridge: every record the page sends as "zkToNative", routed by its
/// "type" (exact, case-sensitive) to one handler; each field is read by name with its default
/// and unknown types are ignored. A handler calls the processor's commands, the desktop, a
/// background job on the pool, or the editor's side through `Hooks`, and answers the page
/// through `Hooks::emit` when the request has an answer. Nothing throws across the bridge: a
/// request that cannot be carried out is ignored or answered with its failure record.
///
/// Message thread: construction, `handle`, the destructor and every hook. Background jobs run on
/// the pool's workers and hand their answers back to the message thread; an answer that arrives
/// after the dispatcher has gone is dropped.
class BridgeDispatcher
{
public:
    /// The most a chunked loop upload ("sourceAudioBegin" … "sourceAudioEnd") may hold; an
    /// upload that grows past it is dropped whole and the loop kept before it stays.
    static constexpr size_t maxSourceUploadBytes = 64u * 1024u * 1024u;

    /// The export the strip shows, as the page handed it over (base64 of the file's bytes).
    struct ExportFile
    {
        juce::String filename, base64;
    };

    /// What the dispatcher asks of the editor it serves. Message thread, each one.
    struct Hooks
    {
        /// Sends one event to the page.
        std::function<void (const juce::Identifier& eventId, const juce::var& record)> emit;
        /// "ready": the state push and the MIDI device list, sent before the session offer.
        std::function<void()> pageReady;
        /// "dragPaths": the paths of the files being dragged or just dropped onto the window.
        std::function<juce::StringArray()> draggedPaths;
        std::function<ExportFile()> currentExport;
        std::function<void (const ExportFile&)> setExport;
        /// Saves the current export through a save dialog; no answer to the page.
        std::function<void()> saveExport;
        /// Writes a download into ~/Downloads (or through a dialog) and answers "zkSaved".
        std::function<void (const juce::String& fileName, juce::MemoryBlock bytes)> saveDownload;
    };

    /// `initialSession` is the session offered on the page's first "ready" (the processor's as
    /// the window opened). `processor`, `desktop` and `jobs` must outlive the dispatcher; `jobs`
    /// is joined by its owner before the dispatcher goes.
    BridgeDispatcher (ProcessorCommands& processor,
                      DesktopServices& desktop,
                      JobPool& jobs,
                      Hooks hooks,
                      SavedSession initialSession);
    ~BridgeDispatcher();

    /// Handles one page record.
    void handle (const juce::var& record);

    /// The session the page was last offered ("restore.wav" serves its loop).
    const SavedSession& offeredSession() const noexcept { return sessionSnapshot; }

    /// Whether the page's first "ready" will be answered with a session to restore (told to the
    /// page in its address, so a start with nothing to restore waits for no answer).
    bool offersRestoreAtFirstStart() const;

    /// Background answers (stretch, sample read, API post) not yet emitted or dropped, across all
    /// dispatchers; tests wait for 0. Any thread.
    static int backgroundAnswersInFlight() noexcept;

private:
    // Requests with more to them than a processor call.
    void onReady();
    /// Whether `session` is offered to the page at its `readyNumber`th "ready" (1 for the first).
    bool offersRestore (const SavedSession& session, int readyNumber) const;
    void sourceAudioChunk (const juce::var& record);
    void sourceAudioEnd (const juce::var& record);
    void stretchAudio (const juce::var& record);
    void pickSamples (const juce::String& mode);
    void readSample (const juce::var& record);
    void apiPost (const juce::String& reqId, const juce::String& path, const juce::String& json);
    /// "openExternal": a safe https address goes to `desktop.openInBrowser`; anything else does
    /// nothing.
    void openExternal (const juce::String& url);
    /// "dragExport" and "saveExport": the export as sent (each field defaulting to the current
    /// one), then the save dialog.
    void replaceExportAndSave (const juce::var& record);
    /// Opens a dialog through `desktop`; `done` runs only while this dispatcher still exists.
    void openDialog (const DesktopServices::Dialog& dialog, DesktopServices::DialogDone done);
    /// Runs `work` on the job pool and emits its record as `eventId` on the message thread,
    /// unless this dispatcher has gone by then (`work` gets the pool's cancel flag). A full pool
    /// emits `busyAnswer` at once instead.
    void answerLater (const juce::Identifier& eventId,
                      std::function<juce::var (const std::atomic<bool>& cancelled)> work,
                      const juce::var& busyAnswer);

    struct PendingSource
    {
        juce::String id, name;
        double bpm = 0.0;
        juce::MemoryBlock bytes;
    };

    ProcessorCommands& processor;
    DesktopServices& desktop;
    JobPool& jobs;
    Hooks hooks;
    SavedSession sessionSnapshot;
    int readyCount = 0;
    PendingSource pendingSource;
    /// False once the dispatcher has gone; answers and dialogs that finish later check it.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    /// The fill packs the page has open ("exportPackOpen"), shared with the jobs that make them.
    std::shared_ptr<PackRegistry> packs = std::make_shared<PackRegistry>();

    JUCE_DECLARE_NON_COPYABLE (BridgeDispatcher)
};

} // namespace tamberlo
