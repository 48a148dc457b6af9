// The native end of the bridge: every "zkToNative" record the page sends, routed by its "type".

#include "BridgeRecord.h"
#include "SampleFolders.h"
#include "ServiceJobs.h"
#include "TimeStretch.h"
#include "WavBridgeCodec.h"
#include "audio/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "export/FileDrag.h"

#include <array>
#include <utility>

using tamberlo::intField;
using tamberlo::makeRecord;
using tamberlo::numberField;
using tamberlo::stringField;

namespace
{
/// Base64 decoded as far as it is valid: a bad character ends the bytes there.
juce::MemoryBlock decodeBase64UpToFault (const juce::String& text)
{
    // The result of convertFromBase64 is ignored on purpose: it writes three bytes per group of
    // four characters as it goes, so what came before a fault is already in `out`. "QUJDRE!G"
    // gives the three bytes "ABC", because the second group fails.
    juce::MemoryOutputStream out;
    juce::Base64::convertFromBase64 (out, text);
    return out.getMemoryBlock();
}

/// Base64 that must decode whole; empty otherwise.
juce::MemoryBlock decodeBase64Whole (const juce::String& text)
{
    juce::MemoryBlock bytes;
    // A failed decode may leave something in `bytes`, so it is emptied here. Callers test the size
    // alone, which means bad Base64 and an empty payload look the same to them.
    if (! tamberlo::decodeBase64Strict (text, bytes))
        bytes.reset();
    return bytes;
}

/// The dialog "pickSamples" opens for its mode ("files" for anything but "folder" and "audio").
SablewickEditor::DesktopServices::Dialog sampleDialog (const juce::String& mode, const juce::File& musicFolder)
{
    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    // A folder is chosen as one directory, so there is no file pattern here; the callback in
    // pickSamples relies on the first entry being that directory.
    if (mode == "folder")
        return { "Add a sample folder", musicFolder, {}, Flags::openMode | Flags::canSelectDirectories };
    if (mode == "audio")
        return { "Open a drum loop or song", musicFolder, "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a",
                 Flags::openMode | Flags::canSelectFiles };
    // The one mode that allows several files at once; "audio" above lets the user pick a single
    // file.
    return { "Add samples", musicFolder, tamberlo::sampleFilePatterns,
             Flags::openMode | Flags::canSelectFiles | Flags::canSelectMultipleItems };
}

// Result of decoding one WAV field. `buffer` and `sampleRate` are to be used only when `ok` is
// true.
struct DecodedWav
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    bool ok = false;
};

// Decodes the Base64 WAV in the record's field `name`. Failure is reported through `ok`, so each
// handler decides whether to drop the record or answer it.
DecodedWav decodeWavField (const juce::var& record, const char* name)
{
    DecodedWav wav;
    wav.ok = tamberlo::decodeWavBase64 (stringField (record, name), wav.buffer, wav.sampleRate);
    return wav;
}
} // namespace

// Looks the record's type up in a static table and runs its handler at once, on the calling
// thread. The handlers capture nothing and get the editor as an argument, so one table serves all
// editors. The array's size has to match its entries: a surplus entry does not compile, and a
// missing one leaves a null name at the end.
void SablewickEditor::handleFromPage (const juce::var& record)
{
    using Handler = void (*) (SablewickEditor&, const juce::var&);
    // "dragExport" and "saveExport": the export as sent (each field defaulting to the current
    // one), then the save dialog.
    static const Handler replaceExportAndSave = [] (SablewickEditor& e, const juce::var& r)
    {
        // Both fields are settled before the strip is repainted and the dialog opens, so both work
        // from the new export. A record with just a filename renames the current export and keeps
        // its data.
        e.exportFilename = stringField (r, "filename", e.exportFilename);
        e.exportBase64 = stringField (r, "base64", e.exportBase64);
        e.exportStrip.repaint();
        e.saveExportViaDialog();
    };

    // Matched in this order; the first type that equals the record's (case-sensitive) handles it.
    static const std::array<std::pair<const char*, Handler>, 31> routes{ {
        { "ready", [] (SablewickEditor& e, const juce::var&) { e.onReady(); } },
        { "uiState",
          [] (SablewickEditor& e, const juce::var& r) { e.processor.setUiState (stringField (r, "json")); } },
        { "sourceAudio",
          [] (SablewickEditor& e, const juce::var& r)
          {
              // A demo loop is stored as a flag without audio: its "wavBase64" is not even
              // decoded, and the session gets an empty block.
              const bool demo = (bool) r.getProperty ("demo", false);
              auto bytes = demo ? juce::MemoryBlock() : decodeBase64UpToFault (stringField (r, "wavBase64"));
              e.processor.setSourceAudio (stringField (r, "name"), numberField (r, "bpm", 0.0), demo,
                                          std::move (bytes));
          } },
        { "sourceAudioBegin",
          [] (SablewickEditor& e, const juce::var& r) {
              // Starts a chunked upload and overwrites whatever was pending, bytes included, so
              // one upload is open at a time. Chunks of an earlier id are ignored from here on.
              e.pendingSource = { stringField (r, "id"), stringField (r, "name"), numberField (r, "bpm", 0.0), {} };
          } },
        { "sourceAudioChunk", [] (SablewickEditor& e, const juce::var& r) { e.sourceAudioChunk (r); } },
        { "sourceAudioEnd", [] (SablewickEditor& e, const juce::var& r) { e.sourceAudioEnd (r); } },
        { "downloadFree",
          [] (SablewickEditor& e, const juce::var& r)
          {
              // Empty bytes mean bad Base64 or no data, and then no download is offered. The upper
              // bound is inclusive and equals 64 MiB less one byte.
              auto bytes = decodeBase64Whole (stringField (r, "base64"));
              if (bytes.getSize() >= 1 && bytes.getSize() <= 67'108'863)
                  e.saveDownload (stringField (r, "filename", "remap.mid"), std::move (bytes));
          } },
        { "downloadExport",
          [] (SablewickEditor& e, const juce::var& r)
          {
              // Like "downloadFree" but without an upper bound: whatever decodes to at least one
              // byte is saved.
              auto bytes = decodeBase64Whole (stringField (r, "base64"));
              if (bytes.getSize() >= 1)
                  e.saveDownload (stringField (r, "filename", "export.wav"), std::move (bytes));
          } },
        { "readClipboard",
          [] (SablewickEditor& e, const juce::var& r)
          {
              // The clipboard service may be unset. The page is then answered with an empty text,
              // so its request does not stay open. "reqId" goes back as the value it came as, not
              // turned into a string.
              const auto text = e.desktop.clipboardText ? e.desktop.clipboardText() : juce::String();
              e.emit ("zkClipboard", makeRecord ({ { "reqId", r.getProperty ("reqId", "") }, { "text", text } }));
          } },
        { "apiPost", [] (SablewickEditor& e, const juce::var& r)
          { e.apiPost (stringField (r, "reqId"), stringField (r, "path"), stringField (r, "json", "{}")); } },
        { "hostKey", [] (SablewickEditor&, const juce::var&) {} },
        { "openExternal", [] (SablewickEditor& e, const juce::var& r) { e.openExternal (stringField (r, "url")); } },
        { "previewBuffer",
          [] (SablewickEditor& e, const juce::var& r)
          {
              // A WAV that does not decode leaves the main preview as it was; the page gets no
              // answer either way.
              auto wav = decodeWavField (r, "base64");
              if (wav.ok)
                  e.processor.setPreviewMain (std::move (wav.buffer), wav.sampleRate,
                                              numberField (r, "loopEndSec", 0.0));
          } },
        { "previewShot",
          [] (SablewickEditor& e, const juce::var& r)
          {
              // The early return also skips the start, so a bad record does not set off the shot
              // loaded before it.
              auto wav = decodeWavField (r, "base64");
              if (! wav.ok)
                  return;
              // The buffer has to be in place before the start, or the start would refer to the
              // previous shot.
              e.processor.setPreviewShot (std::move (wav.buffer), wav.sampleRate);
              e.processor.previewShotStart (numberField (r, "fromSec", 0.0));
          } },
        { "kitSample",
          [] (SablewickEditor& e, const juce::var& r)
          {
              // Missing numbers do not stop the record: without "note" it goes on as -1, without
              // "group" as 0.
              auto wav = decodeWavField (r, "base64");
              if (wav.ok)
                  e.processor.setKitSample (intField (r, "note", -1), std::move (wav.buffer), wav.sampleRate,
                                            intField (r, "group", 0));
          } },
        { "kitClear", [] (SablewickEditor& e, const juce::var&) { e.processor.clearKit(); } },
        { "kitMidi",
          [] (SablewickEditor& e, const juce::var& r)
          {
              // The curve is held within 0.25 to 4: 10 becomes 4, 0.1 becomes 0.25, and a missing
              // value counts as 1. A missing "on" means true here, while "previewDuck" takes it as
              // false.
              e.processor.setKitMidi ((bool) r.getProperty ("on", true),
                                      (float) juce::jlimit (0.25, 4.0, numberField (r, "velCurve", 1.0)));
          } },
        { "previewPlay", [] (SablewickEditor& e, const juce::var& r)
          { e.processor.previewPlay (numberField (r, "offsetSec", 0.0)); } },
        { "previewArm",
          [] (SablewickEditor& e, const juce::var& r) { e.processor.previewArm (numberField (r, "offsetSec", 0.0)); } },
        { "previewDuck", [] (SablewickEditor& e, const juce::var& r)
          { e.processor.previewDuck ((bool) r.getProperty ("on", false)); } },
        { "previewGain",
          [] (SablewickEditor& e, const juce::var& r) { e.processor.previewGain (numberField (r, "gain", 1.0)); } },
        { "previewStop", [] (SablewickEditor& e, const juce::var&) { e.processor.previewStop(); } },
        { "stretchAudio", [] (SablewickEditor& e, const juce::var& r) { e.stretchAudio (r); } },
        { "pickSamples",
          [] (SablewickEditor& e, const juce::var& r) { e.pickSamples (stringField (r, "mode", "files")); } },
        { "readSample", [] (SablewickEditor& e, const juce::var& r) { e.readSample (r); } },
        { "dragPaths",
          [] (SablewickEditor& e, const juce::var& r)
          {
              // The paths are copied into a var array because the record carries vars; with
              // nothing dragged the page gets an empty list.
              juce::Array<juce::var> paths;
              for (const auto& path : e.draggedPaths())
                  paths.add (path);
              e.emit ("zkDragPaths", makeRecord ({ { "id", stringField (r, "id") }, { "paths", paths } }));
          } },
        { "startCapture", [] (SablewickEditor& e, const juce::var&) { e.processor.startCapture(); } },
        { "stopCapture", [] (SablewickEditor& e, const juce::var&) { e.processor.stopCapture(); } },
        { "exportState",
          [] (SablewickEditor& e, const juce::var& r)
          {
              // The current values are not handed in as defaults, unlike in replaceExportAndSave,
              // so both fields are replaced whatever the record carries. No dialog opens.
              e.exportFilename = stringField (r, "filename");
              e.exportBase64 = stringField (r, "base64");
              e.exportStrip.repaint();
          } },
        { "dragExport", replaceExportAndSave },
        { "saveExport", replaceExportAndSave },
    } };

    // A record that is not an object yields a void value here, so it is dropped by the same test
    // as one whose "type" is not a string.
    const auto type = record.getProperty ("type", {});
    if (! type.isString())
        return;
    const auto typeText = type.toString();
    // A type that is not in the table falls out of the loop and is ignored without an answer.
    for (const auto& [name, handle] : routes)
    {
        if (typeText == name)
        {
            handle (*this, record);
            return;
        }
    }
}

// Brings a freshly started page up to date, then tells it whether there is a session to restore.
// It runs again on each reload, and `readyCount` tells the two cases apart.
void SablewickEditor::onReady()
{
    pushState();
    syncMidiInputs();

    // The first start of the page offers the session as it was when the window opened; a reload
    // offers what the page has stored since.
    const int earlierReadies = readyCount++;
    // On the first start `earlierReadies` is 0 and `readyCount` is already 1, so the snapshot
    // stays. On a reload they are 1 and 2, and the snapshot is read afresh.
    if (earlierReadies > 0)
        sessionSnapshot = processor.savedSession();

    const auto& s = sessionSnapshot;
    // A restore needs interface state and a loop, where the demo flag alone stands for a loop
    // because its audio is not stored. The standalone is refused on its first start but may
    // restore on a reload.
    const bool restore = (! processor.isStandalone() || readyCount != 1) && s.uiState.isNotEmpty()
                         && (s.srcDemo || ! s.srcWav.isEmpty());
    if (! restore)
    {
        // The page is told about a refusal too, so it need not wait for a restore that will not
        // come.
        emit ("zkRestore", makeRecord ({ { "restore", false } }));
        return;
    }
    // The loop's WAV bytes are not part of this record; it names the loop and gives its tempo.
    emit ("zkRestore", makeRecord ({ { "restore", true },
                                     { "uiState", s.uiState },
                                     { "name", s.srcName },
                                     { "bpm", s.srcBpm },
                                     { "demo", s.srcDemo } }));
}

void SablewickEditor::sourceAudioChunk (const juce::var& record)
{
    const auto id = stringField (record, "id");
    // The empty-id test matters by itself: without it, a chunk with no id would match the idle
    // state and be collected.
    if (pendingSource.id.isEmpty() || id != pendingSource.id)
        return;
    // Each chunk is decoded on its own and added in order of arrival. The page therefore has to
    // cut its text at multiples of four characters: "QUJDRA" gives "ABC" and loses the two
    // characters left over.
    const auto bytes = decodeBase64UpToFault (stringField (record, "data"));
    pendingSource.bytes.append (bytes.getData(), bytes.getSize());
}

void SablewickEditor::sourceAudioEnd (const juce::var& record)
{
    const auto id = stringField (record, "id");
    if (pendingSource.id.isEmpty() || id != pendingSource.id)
        return;
    // The bytes are moved into the processor, and the reset after it closes the upload, so a late
    // chunk or a second end with this id is ignored.
    processor.setSourceAudio (pendingSource.name, pendingSource.bpm, false, std::move (pendingSource.bytes));
    pendingSource = {};
}

void SablewickEditor::stretchAudio (const juce::var& record)
{
    const auto reqId = stringField (record, "reqId");
    const double ratio = numberField (record, "ratio", 0.0);
    // Written as a negated comparison so that NaN is refused along with zero and negative ratios;
    // infinity needs the separate test.
    if (reqId.isEmpty() || ! (ratio > 0.0) || ! std::isfinite (ratio))
    {
        emit ("zkStretchResult", tamberlo::StretchJob::badRequest (reqId));
        return;
    }
    auto wav = decodeWavField (record, "base64");
    // The length limit depends on the decoded samples, so it can be tested only here, still before
    // a job is queued.
    if (! wav.ok || ! tamberlo::stretchWithinLimits (wav.buffer.getNumSamples(), wav.sampleRate, ratio))
    {
        emit ("zkStretchResult", tamberlo::StretchJob::badRequest (reqId));
        return;
    }
    // The samples are shared and constant, so copying the job into the closure does not copy the
    // audio.
    const tamberlo::StretchJob job{ reqId, std::make_shared<const juce::AudioBuffer<float>> (std::move (wav.buffer)),
                                    wav.sampleRate, ratio };
    answerLater (
        "zkStretchResult", [job] (const std::atomic<bool>&) { return job.run(); }, tamberlo::StretchJob::busy (reqId));
}

void SablewickEditor::readSample (const juce::var& record)
{
    const tamberlo::SampleReadJob job{ stringField (record, "id"), stringField (record, "path") };
    // The file is read by the job, not here. The busy answer is built beforehand with the same id,
    // so the page can match it to its request.
    answerLater (
        "zkSampleData", [job] (const std::atomic<bool>& cancelled) { return job.run (&cancelled); },
        tamberlo::SampleReadJob::busy (job.id));
}

void SablewickEditor::apiPost (const juce::String& reqId, const juce::String& path, const juce::String& json)
{
    const auto url = tamberlo::ApiPostJob::urlFor (apiBaseUrl(), path);
    // A path that yields no address ends the request here, with no "zkApiResult" sent.
    if (! url.has_value())
        return;
    const tamberlo::ApiPostJob job{ reqId, *url, json };
    answerLater (
        "zkApiResult", [job] (const std::atomic<bool>& cancelled) { return job.run (&cancelled); },
        tamberlo::ApiPostJob::noResponse (reqId));
}

void SablewickEditor::openExternal (const juce::String& url)
{
    // Checked here as well as in the launcher, so no replacement of the browser service ever
    // sees an address that could reach a shell.
    if (tamberlo::BrowserLauncher::isSafeUrl (url) && desktop.openInBrowser)
        desktop.openInBrowser (url);
}

void SablewickEditor::pickSamples (const juce::String& mode)
{
    // Taken as a bool for the callback, which runs after this method may have returned and needs
    // nothing else of the mode.
    const bool folderMode = mode == "folder";
    openDialog (sampleDialog (mode, desktop.music),
                [this, folderMode] (const juce::Array<juce::File>& chosen)
                {
                    std::vector<tamberlo::SampleFolder> folders;
                    if (folderMode)
                    {
                        // The directory test keeps anything but an existing folder from being
                        // scanned. The list then stays empty.
                        if (! chosen.isEmpty() && chosen.getFirst().isDirectory())
                            folders.push_back (tamberlo::scanSampleFolder (chosen.getFirst()));
                    }
                    else
                    {
                        folders = tamberlo::groupPickedFiles (chosen);
                    }
                    // Sent for an empty choice as well, so the page hears the outcome whichever
                    // branch ran.
                    emit ("zkSamplesPicked", tamberlo::samplesPickedRecord (folders));
                });
}
