#pragma once

#include <juce_core/juce_core.h>

namespace tamberlo
{

/// Test runs only: with TAMBERLO_BRIDGE_LOG naming a file, one line per page request is appended
/// to it: milliseconds since the log was made, the type and, for "previewBuffer", "loopEndSec"
/// and the length of the decoded audio in seconds, for "previewGain" the gain, for "previewPlay"
/// and "previewArm" the offset, for "exportState" the export's size in bytes and, last, the file
/// name the export strip then shows. With TAMBERLO_PHRASE_DUMP naming a folder as well, what
/// those two hand over is also written there as it came: each "previewBuffer" WAV as
/// phrase-1.wav, phrase-2.wav and so on, each export as export-1.bin, export-2.bin and so on (the
/// line then names it). Without the variable (or with a relative path) it writes nothing.
///
/// Message thread.
class BridgeLog
{
public:
    /// Reads the two variables once.
    BridgeLog();

    /// Called once the record has been handled; `stripName` is the export file name the export
    /// strip shows after it.
    void write (const juce::var& record, const juce::String& stripName);

private:
    /// Writes the record's base64 bytes into the dump folder as `name`; the name when written.
    juce::String dump (const juce::var& record, const juce::String& name) const;

    juce::String file, dumpFolder;
    int phrases = 0, exports = 0;
    double openedMs = juce::Time::getMillisecondCounterHiRes();
};

} // namespace tamberlo
