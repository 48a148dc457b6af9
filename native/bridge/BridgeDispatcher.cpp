/*
 * Takes the page's records and turns each into a processor command, a desktop service call or an
 * editor hook, chosen by the record's "type". Quick requests are carried out at once. Slow ones go
 * through answerLater, which runs them on the job pool and brings the answer back to the message
 * thread before emitting it. Pool jobs and dialogs can outlast the dispatcher, so their callbacks
 * hold a shared flag and test it before touching it. Two exchanges depend on order: a source
 * upload runs begin, chunks, end under one id, and a pack has to be opened before files are
 * written to it.
 */
#include "BridgeDispatcher.h"

#include "MakerServers.h"
#include "SampleFolders.h"
#include "ServiceJobs.h"
#include "TimeStretch.h"
#include "codec/BridgeRecord.h"
#include "codec/WavBridgeCodec.h"
#include "desktop/BrowserLauncher.h"
#include "export/PackFolder.h"

#include <array>
#include <cmath>
#include <utility>

namespace tamberlo
{
namespace
{
    /// Answers of background jobs not yet emitted or dropped.
    std::atomic<int> answersInFlight{ 0 };

    /// Base64 decoded as far as it is valid: a bad character ends the bytes there.
    juce::MemoryBlock decodeBase64UpToFault (const juce::String& text)
    {
        // The stream keeps the groups decoded before a fault, and the failure result is dropped.
        // Text cut in the middle of a four-character group loses that last group.
        juce::MemoryOutputStream out;
        juce::Base64::convertFromBase64 (out, text);
        return out.getMemoryBlock();
    }

    /// Base64 that must decode whole; empty otherwise.
    juce::MemoryBlock decodeBase64Whole (const juce::String& text)
    {
        juce::MemoryBlock bytes;
        // Emptying the block on failure lets callers check one thing, the size, for both bad text
        // and no data.
        if (! decodeBase64Strict (text, bytes))
            bytes.reset();
        return bytes;
    }

    /// The dialog "pickSamples" opens for its mode ("files" for anything but "folder" and "audio").
    DesktopServices::Dialog sampleDialog (const juce::String& mode, const juce::File& musicFolder)
    {
        using Flags = juce::FileBrowserComponent::FileChooserFlags;
        // The comparison is exact, so "Folder" with a capital falls through to the file dialog at
        // the end.
        if (mode == "folder")
            return { "Add a sample folder", musicFolder, {}, Flags::openMode | Flags::canSelectDirectories };
        if (mode == "audio")
            return { "Open a drum loop or song", musicFolder, "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a",
                     Flags::openMode | Flags::canSelectFiles };
        return { "Add samples", musicFolder, sampleFilePatterns,
                 Flags::openMode | Flags::canSelectFiles | Flags::canSelectMultipleItems };
    }

    // One decoded WAV field; while `ok` is false the other two members are not meant to be read.
    struct DecodedWav
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
        bool ok = false;
    };

    // Shared by the preview, kit and stretch handlers, which move the buffer out of the result
    // instead of copying the samples.
    DecodedWav decodeWavField (const juce::var& record, const char* name)
    {
        DecodedWav wav;
        wav.ok = decodeWavBase64 (stringField (record, name), wav.buffer, wav.sampleRate);
        return wav;
    }
} // namespace

// Keeps references to the processor, the desktop services and the pool, so these must outlive the
// dispatcher. The hooks and the first session snapshot are owned here.
BridgeDispatcher::BridgeDispatcher (ProcessorCommands& processorToCommand,
                                    DesktopServices& desktopServices,
                                    JobPool& jobPool,
                                    Hooks editorHooks,
                                    SavedSession initialSession)
    : processor (processorToCommand), desktop (desktopServices), jobs (jobPool), hooks (std::move (editorHooks)),
      sessionSnapshot (std::move (initialSession))
{
}

// Tells callbacks still on their way that `this` is gone. They hold their own copy of the pointer,
// so the flag can be read after destruction. They test it on the message thread, so the dispatcher
// should be destroyed there too; otherwise it could vanish between the test and the use.
BridgeDispatcher::~BridgeDispatcher() { *alive = false; }

// Counts across all dispatchers in the process, from before a job is submitted until its answer
// has been emitted or dropped.
int BridgeDispatcher::backgroundAnswersInFlight() noexcept { return answersInFlight.load(); }

// Routes one record. The table is built once and holds plain function pointers, so handlers keep
// no state of their own and reach the dispatcher through their argument. A new type needs its
// entry and a matching array size.
void BridgeDispatcher::handle (const juce::var& record)
{
    using Handler = void (*) (BridgeDispatcher&, const juce::var&);
    // Matched in this order; the first type that equals the record's (case-sensitive) handles it.
    static const std::array<std::pair<const char*, Handler>, 33> routes{ {
        { "ready", [] (BridgeDispatcher& e, const juce::var&) { e.onReady(); } },
        { "uiState",
          [] (BridgeDispatcher& e, const juce::var& r) { e.processor.setUiState (stringField (r, "json")); } },
        { "sourceAudio",
          [] (BridgeDispatcher& e, const juce::var& r)
          {
              // For a demo the flag is enough: any audio sent along is skipped, and an empty block
              // is stored.
              const bool demo = (bool) r.getProperty ("demo", false);
              auto bytes = demo ? juce::MemoryBlock() : decodeBase64UpToFault (stringField (r, "wavBase64"));
              e.processor.setSourceAudio (stringField (r, "name"), numberField (r, "bpm", 0.0), demo,
                                          std::move (bytes));
          } },
        { "sourceAudioBegin",
          [] (BridgeDispatcher& e, const juce::var& r) {
              // Replaces the pending upload whole, so bytes of an unfinished one cannot end up in
              // the next.
              e.pendingSource = { stringField (r, "id"), stringField (r, "name"), numberField (r, "bpm", 0.0), {} };
          } },
        { "sourceAudioChunk", [] (BridgeDispatcher& e, const juce::var& r) { e.sourceAudioChunk (r); } },
        { "sourceAudioEnd", [] (BridgeDispatcher& e, const juce::var& r) { e.sourceAudioEnd (r); } },
        { "downloadFree",
          [] (BridgeDispatcher& e, const juce::var& r)
          {
              auto bytes = decodeBase64Whole (stringField (r, "base64"));
              // Exactly 67,108,863 bytes still pass and one more is dropped; as with undecodable
              // text, the page is not told.
              if (bytes.getSize() >= 1 && bytes.getSize() <= 67'108'863)
                  e.hooks.saveDownload (stringField (r, "filename", "remap.mid"), std::move (bytes));
          } },
        { "downloadExport",
          [] (BridgeDispatcher& e, const juce::var& r)
          {
              auto bytes = decodeBase64Whole (stringField (r, "base64"));
              if (bytes.getSize() >= 1)
                  e.hooks.saveDownload (stringField (r, "filename", "export.wav"), std::move (bytes));
          } },
        { "readClipboard",
          [] (BridgeDispatcher& e, const juce::var& r)
          {
              // An unset service counts as an empty clipboard, so the request is still answered.
              const auto text = e.desktop.clipboardText ? e.desktop.clipboardText() : juce::String();
              e.hooks.emit ("zkClipboard", makeRecord ({ { "reqId", r.getProperty ("reqId", "") }, { "text", text } }));
          } },
        { "apiPost", [] (BridgeDispatcher& e, const juce::var& r)
          { e.apiPost (stringField (r, "reqId"), stringField (r, "path"), stringField (r, "json", "{}")); } },
        { "hostKey", [] (BridgeDispatcher&, const juce::var&) {} },
        { "openExternal", [] (BridgeDispatcher& e, const juce::var& r) { e.openExternal (stringField (r, "url")); } },
        { "previewBuffer",
          [] (BridgeDispatcher& e, const juce::var& r)
          {
              auto wav = decodeWavField (r, "base64");
              if (wav.ok)
                  e.processor.setPreviewMain (std::move (wav.buffer), wav.sampleRate,
                                              numberField (r, "loopEndSec", 0.0));
          } },
        { "previewShot",
          [] (BridgeDispatcher& e, const juce::var& r)
          {
              auto wav = decodeWavField (r, "base64");
              if (! wav.ok)
                  return;
              // Load first, then start: reversed, the start would apply to the shot before this
              // one.
              e.processor.setPreviewShot (std::move (wav.buffer), wav.sampleRate);
              e.processor.previewShotStart (numberField (r, "fromSec", 0.0));
          } },
        { "kitSample",
          [] (BridgeDispatcher& e, const juce::var& r)
          {
              auto wav = decodeWavField (r, "base64");
              if (wav.ok)
                  e.processor.setKitSample (intField (r, "note", -1), std::move (wav.buffer), wav.sampleRate,
                                            intField (r, "group", 0));
          } },
        { "kitClear", [] (BridgeDispatcher& e, const juce::var&) { e.processor.clearKit(); } },
        { "kitMidi",
          [] (BridgeDispatcher& e, const juce::var& r)
          {
              // The limit is applied before narrowing to float; both ends, 0.25 and 4, are
              // themselves allowed.
              e.processor.setKitMidi ((bool) r.getProperty ("on", true),
                                      (float) juce::jlimit (0.25, 4.0, numberField (r, "velCurve", 1.0)));
          } },
        { "previewPlay", [] (BridgeDispatcher& e, const juce::var& r)
          { e.processor.previewPlay (numberField (r, "offsetSec", 0.0)); } },
        { "previewArm", [] (BridgeDispatcher& e, const juce::var& r)
          { e.processor.previewArm (numberField (r, "offsetSec", 0.0)); } },
        { "previewDuck", [] (BridgeDispatcher& e, const juce::var& r)
          { e.processor.previewDuck ((bool) r.getProperty ("on", false)); } },
        { "previewGain",
          [] (BridgeDispatcher& e, const juce::var& r) { e.processor.previewGain (numberField (r, "gain", 1.0)); } },
        { "previewStop", [] (BridgeDispatcher& e, const juce::var&) { e.processor.previewStop(); } },
        { "stretchAudio", [] (BridgeDispatcher& e, const juce::var& r) { e.stretchAudio (r); } },
        { "pickSamples",
          [] (BridgeDispatcher& e, const juce::var& r) { e.pickSamples (stringField (r, "mode", "files")); } },
        { "readSample", [] (BridgeDispatcher& e, const juce::var& r) { e.readSample (r); } },
        { "dragPaths",
          [] (BridgeDispatcher& e, const juce::var& r)
          {
              juce::Array<juce::var> paths;
              for (const auto& path : e.hooks.draggedPaths())
                  paths.add (path);
              e.hooks.emit ("zkDragPaths", makeRecord ({ { "id", stringField (r, "id") }, { "paths", paths } }));
          } },
        { "startCapture", [] (BridgeDispatcher& e, const juce::var&) { e.processor.startCapture(); } },
        { "stopCapture", [] (BridgeDispatcher& e, const juce::var&) { e.processor.stopCapture(); } },
        { "exportState",
          [] (BridgeDispatcher& e, const juce::var& r) {
              // Replaces both parts of the export without falling back on the current ones, and
              // does not start a save.
              e.hooks.setExport ({ stringField (r, "filename"), stringField (r, "base64") });
          } },
        { "dragExport", [] (BridgeDispatcher& e, const juce::var& r) { e.replaceExportAndSave (r); } },
        { "saveExport", [] (BridgeDispatcher& e, const juce::var& r) { e.replaceExportAndSave (r); } },
        { "exportPackOpen",
          [] (BridgeDispatcher& e, const juce::var& r)
          {
              // A pack's folder, made once on the pool: in ~/Downloads, or in a folder picked in the
              // dialog. Answered by "zkPackOpened" {packId, ok, path} ("error": "cancelled" when
              // the dialog is closed, "busy" when the pool is full).
              const auto packId = stringField (r, "packId");
              const auto name = stringField (r, "name", "pack");
              // Used directly and from the dialog's callback, hence the copies of the id and the
              // name. `e` refers to the dispatcher itself, not to the handler's parameter, so it
              // outlasts this call; openDialog checks that the dispatcher is still there.
              const auto makeIn = [&e, packId, name] (const juce::File& parent)
              {
                  e.answerLater (
                      "zkPackOpened",
                      [packs = e.packs, packId, name, parent] (const std::atomic<bool>&)
                      {
                          const auto folder = PackFolder::create (parent, name);
                          // The pack is registered before the answer leaves the pool, so a page
                          // that waits for "zkPackOpened" can write files right away.
                          if (folder)
                              packs->add (packId, *folder);
                          // If the folder could not be made, "ok" is false and "path" is empty; no
                          // "error" is given, unlike for "busy" and "cancelled".
                          return makeRecord (
                              { { "packId", packId },
                                { "ok", folder.has_value() },
                                { "path", folder ? folder->getFolder().getFullPathName() : juce::String() } });
                      },
                      makeRecord ({ { "packId", packId }, { "ok", false }, { "error", "busy" } }));
              };
              // An unset home gives an empty File, so no "Downloads" path is built on nothing.
              const auto downloads = e.desktop.home.getFullPathName().isNotEmpty()
                                         ? e.desktop.home.getChildFile ("Downloads")
                                         : juce::File();
              if (! (bool) r.getProperty ("pick", false))
                  return makeIn (downloads);
              using Flags = juce::FileBrowserComponent::FileChooserFlags;
              e.openDialog (
                  { "Choose where the pack goes", downloads, {}, Flags::openMode | Flags::canSelectDirectories },
                  [&e, packId, makeIn] (const juce::Array<juce::File>& chosen)
                  {
                      // An empty choice is how a closed dialog shows up here. It is answered at
                      // once, without using the pool.
                      if (chosen.isEmpty() || chosen.getFirst().getFullPathName().isEmpty())
                          e.hooks.emit (
                              "zkPackOpened",
                              makeRecord ({ { "packId", packId }, { "ok", false }, { "error", "cancelled" } }));
                      else
                          makeIn (chosen.getFirst());
                  });
          } },
        { "exportPackFile",
          [] (BridgeDispatcher& e, const juce::var& r)
          {
              // One whole file of an open pack, decoded and written on the pool; answered by
              // "zkPackWritten" {packId, filename, ok, path or error}.
              const auto packId = stringField (r, "packId");
              const auto filename = stringField (r, "filename");
              // Captures by value because it is used both here and inside the pool job. Repeating
              // the id and the filename lets the page tell which of several files failed.
              const auto failed = [packId, filename] (const char* error) {
                  return makeRecord (
                      { { "packId", packId }, { "filename", filename }, { "ok", false }, { "error", error } });
              };
              // Looked up before queueing, and the job gets its own copy of the folder, so it does
              // not need the dispatcher on the pool thread.
              const auto folder = e.packs->find (packId);
              auto text = stringField (r, "base64");
              if (! folder)
                  return e.hooks.emit ("zkPackWritten", failed ("not found"));
              // A cheap bound on the text before it is queued and decoded. With a limit of 10
              // bytes it allows 10 / 3 * 4 + 4 = 16 characters, just what 10 bytes need. With a
              // limit of 9 it also allows 16, although 12 would do, so the exact size is tested
              // after decoding.
              if ((std::size_t) text.length() > PackFolder::maxFileBytes / 3 * 4 + 4)
                  return e.hooks.emit ("zkPackWritten", failed ("too large"));
              e.answerLater (
                  "zkPackWritten",
                  [folder = *folder, packId, filename, text = std::move (text),
                   failed] (const std::atomic<bool>& cancelled)
                  {
                      const auto bytes = decodeBase64Whole (text);
                      // Catches what the length test let through, as well as bad Base64. An empty
                      // file is refused the same way.
                      if (bytes.getSize() == 0 || bytes.getSize() > PackFolder::maxFileBytes)
                          return failed ("bad request");
                      const auto written = folder.write (filename, bytes, &cancelled);
                      if (! written)
                          return failed ("unwritable");
                      // Reports the path that the write returned, not one put together from the
                      // requested filename.
                      return makeRecord ({ { "packId", packId },
                                           { "filename", filename },
                                           { "ok", true },
                                           { "path", written->getFullPathName() } });
                  },
                  failed ("busy"));
          } },
    } };

    const auto type = record.getProperty ("type", {});
    if (! type.isString())
        return;
    // Converted once, outside the loop; the comparison below is by content, not by pointer.
    const auto typeText = type.toString();
    for (const auto& [name, handle] : routes)
    {
        if (typeText == name)
        {
            handle (*this, record);
            return;
        }
    }
}

void BridgeDispatcher::replaceExportAndSave (const juce::var& record)
{
    // Read before setExport overwrites it, to fill in what the record leaves out. With "a.wav"
    // held, a record that has only the filename "b.wav" saves the held data as "b.wav". The merged
    // export must be set before saveExport is called.
    const auto current = hooks.currentExport();
    hooks.setExport (
        { stringField (record, "filename", current.filename), stringField (record, "base64", current.base64) });
    hooks.saveExport();
}

// Runs `work` on the pool and emits its result as `eventId`, or emits `busyAnswer` if the pool
// refuses the job. `work` runs off the message thread and may outlast the dispatcher, so it has to
// own what it uses and must not touch members.
void BridgeDispatcher::answerLater (const juce::Identifier& eventId,
                                    std::function<juce::var (const std::atomic<bool>&)> work,
                                    const juce::var& busyAnswer)
{
    // Raised before submitting, since a fast job could finish first and take the count below zero.
    // Each way out below lowers it once.
    ++answersInFlight;
    const bool queued = jobs.submit (
        [this, stillHere = alive, eventId, work = std::move (work)] (const std::atomic<bool>& cancelled)
        {
            // A job still queued when the dispatcher goes is not started; one that was cancelled
            // has no one to answer.
            auto answer = cancelled.load() ? juce::var() : work (cancelled);
            // Tested again because the cancel may have come while the work ran. If the message
            // cannot be posted, its callback will not run, so the count is lowered here instead.
            if (cancelled.load()
                || ! juce::MessageManager::callAsync (
                    [this, stillHere, eventId, answer]
                    {
                        // `this` is used only after this test; until then the pool thread has
                        // merely passed the pointer on. The count drops even when the answer is
                        // discarded.
                        if (*stillHere)
                            hooks.emit (eventId, answer);
                        --answersInFlight;
                    }))
                --answersInFlight;
        });
    if (! queued)
    {
        // The job will not run, so its count is taken back here. The busy answer goes out before
        // this method returns.
        --answersInFlight;
        hooks.emit (eventId, busyAnswer);
    }
}

// Opens a dialog and passes the choice on only while the dispatcher exists, so `done` may safely
// capture `this`.
void BridgeDispatcher::openDialog (const DesktopServices::Dialog& dialog, DesktopServices::DialogDone done)
{
    // With no dialog service set, nothing opens and `done` is not called.
    if (! desktop.openDialog)
        return;
    desktop.openDialog (dialog,
                        [stillHere = alive, done = std::move (done)] (const juce::Array<juce::File>& chosen)
                        {
                            if (*stillHere)
                                done (chosen);
                        });
}

// Decides whether session `s` is offered at page start number `readyNumber`, counted from 1.
// Interface state alone is not enough: without the demo flag or stored audio there is no loop to
// show it with.
bool BridgeDispatcher::offersRestore (const SavedSession& s, int readyNumber) const
{
    // The standalone has no project: its first page start never restores.
    return (! processor.isStandalone() || readyNumber != 1) && s.uiState.isNotEmpty()
           && (s.srcDemo || ! s.srcWav.isEmpty());
}

bool BridgeDispatcher::offersRestoreAtFirstStart() const
{
    // Foretells what the first onReady will decide, hence the fixed 1. Once a page has started the
    // answer is false, and in the standalone it is false from the beginning.
    return readyCount == 0 && offersRestore (sessionSnapshot, 1);
}

void BridgeDispatcher::onReady()
{
    // The editor's own start-up work comes first, so the restore record is emitted after whatever
    // that hook sends.
    hooks.pageReady();

    // The first start of the page offers the session as it was when the window opened; a reload
    // offers what the page has stored since.
    const int earlierReadies = readyCount++;
    if (earlierReadies > 0)
        sessionSnapshot = processor.savedSession();

    const auto& s = sessionSnapshot;
    // The count has already gone up, so the first start is judged as number 1 and the first reload
    // as number 2.
    if (! offersRestore (s, readyCount))
    {
        hooks.emit ("zkRestore", makeRecord ({ { "restore", false } }));
        return;
    }
    // Carries the interface state and the loop's details but not its audio bytes.
    hooks.emit ("zkRestore", makeRecord ({ { "restore", true },
                                           { "uiState", s.uiState },
                                           { "name", s.srcName },
                                           { "bpm", s.srcBpm },
                                           { "demo", s.srcDemo } }));
}

void BridgeDispatcher::sourceAudioChunk (const juce::var& record)
{
    const auto id = stringField (record, "id");
    if (pendingSource.id.isEmpty() || id != pendingSource.id)
        return;
    const auto bytes = decodeBase64UpToFault (stringField (record, "data"));
    // The total is tested before appending, so the pending bytes stay within the limit; reaching
    // it exactly is allowed. With a limit of 100 and 60 held, a chunk of 40 is added and one of 41
    // ends the upload.
    if (pendingSource.bytes.getSize() + bytes.getSize() > maxSourceUploadBytes)
    {
        // Clearing the id as well makes the remaining chunks and the end of this upload fall on
        // the id test, so a cut-off loop is not stored.
        pendingSource = {};
        return;
    }
    pendingSource.bytes.append (bytes.getData(), bytes.getSize());
}

void BridgeDispatcher::sourceAudioEnd (const juce::var& record)
{
    const auto id = stringField (record, "id");
    if (pendingSource.id.isEmpty() || id != pendingSource.id)
        return;
    // Hands over the name and tempo given at the beginning; the end record supplies nothing but
    // the id. The reset must come after, as it clears these fields.
    processor.setSourceAudio (pendingSource.name, pendingSource.bpm, false, std::move (pendingSource.bytes));
    pendingSource = {};
}

void BridgeDispatcher::stretchAudio (const juce::var& record)
{
    const auto reqId = stringField (record, "reqId");
    const double ratio = numberField (record, "ratio", 0.0);
    // NaN fails `ratio > 0.0` and is caught by the negation. These cheap tests come before the WAV
    // is decoded.
    if (reqId.isEmpty() || ! (ratio > 0.0) || ! std::isfinite (ratio))
    {
        hooks.emit ("zkStretchResult", StretchJob::badRequest (reqId));
        return;
    }
    auto wav = decodeWavField (record, "base64");
    if (! wav.ok || ! stretchWithinLimits (wav.buffer.getNumSamples(), wav.sampleRate, ratio))
    {
        // The same answer as for a bad ratio, so the page cannot tell an unreadable WAV from one
        // that is too long.
        hooks.emit ("zkStretchResult", StretchJob::badRequest (reqId));
        return;
    }
    // std::function needs a copyable closure, and the shared pointer makes such copies cheap,
    // whatever the length of the audio.
    const StretchJob job{ reqId, std::make_shared<const juce::AudioBuffer<float>> (std::move (wav.buffer)),
                          wav.sampleRate, ratio };
    answerLater (
        "zkStretchResult", [job] (const std::atomic<bool>& cancelled) { return job.run (&cancelled); },
        StretchJob::busy (reqId));
}

void BridgeDispatcher::readSample (const juce::var& record)
{
    // The job holds its own strings, so it stays valid after the record is gone.
    const SampleReadJob job{ stringField (record, "id"), stringField (record, "path") };
    answerLater (
        "zkSampleData", [job] (const std::atomic<bool>& cancelled) { return job.run (&cancelled); },
        SampleReadJob::busy (job.id));
}

void BridgeDispatcher::apiPost (const juce::String& reqId, const juce::String& path, const juce::String& json)
{
    const auto url = ApiPostJob::urlFor (MakerServers::apiBaseUrl(), path);
    // An address that cannot be formed drops the request without an answer. A full pool, by
    // contrast, is answered with the noResponse record.
    if (! url.has_value())
        return;
    const ApiPostJob job{ reqId, *url, json };
    answerLater (
        "zkApiResult", [job] (const std::atomic<bool>& cancelled) { return job.run (&cancelled); },
        ApiPostJob::noResponse (reqId));
}

void BridgeDispatcher::openExternal (const juce::String& url)
{
    // Checked here as well as in the launcher, so no replacement of the browser service ever
    // sees an address that could reach a shell.
    if (BrowserLauncher::isSafeUrl (url) && desktop.openInBrowser)
        desktop.openInBrowser (url);
}

void BridgeDispatcher::pickSamples (const juce::String& mode)
{
    const bool folderMode = mode == "folder";
    // Modes "files" and "audio" share the grouping branch below; only "folder" scans a directory.
    // An empty choice still leads to a "zkSamplesPicked" record.
    openDialog (sampleDialog (mode, desktop.music),
                [this, folderMode] (const juce::Array<juce::File>& chosen)
                {
                    std::vector<SampleFolder> folders;
                    if (folderMode)
                    {
                        if (! chosen.isEmpty() && chosen.getFirst().isDirectory())
                            folders.push_back (scanSampleFolder (chosen.getFirst()));
                    }
                    else
                    {
                        folders = groupPickedFiles (chosen);
                    }
                    hooks.emit ("zkSamplesPicked", samplesPickedRecord (folders));
                });
}

} // namespace tamberlo
