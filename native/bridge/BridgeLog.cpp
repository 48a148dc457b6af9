/*
 * Builds one line of text for each handled record and appends it in a single call, with details
 * added according to the record's type. Phrase and export payloads also go through dump, which
 * decodes them again for itself, so the line is written even when the payload cannot be decoded or
 * saved. The counters advance for each such record logged, so a failed dump leaves a gap in the
 * file numbers.
 */
#include "BridgeLog.h"

#include "codec/WavBridgeCodec.h"

namespace tamberlo
{

BridgeLog::BridgeLog()
    : file (juce::SystemStats::getEnvironmentVariable ("TAMBERLO_BRIDGE_LOG", {})),
      dumpFolder (juce::SystemStats::getEnvironmentVariable ("TAMBERLO_PHRASE_DUMP", {}))
{
}

void BridgeLog::write (const juce::var& record, const juce::String& stripName)
{
    if (file.isEmpty() || ! juce::File::isAbsolutePath (file))
        return;
    const auto type = record.getProperty ("type", {}).toString();
    auto line = juce::String (juce::Time::getMillisecondCounterHiRes() - openedMs, 0) + " " + type;
    if (type == "previewBuffer")
    {
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        // Audio that fails to decode or has no positive rate is logged as zero seconds, which also
        // avoids a division by zero; 22050 samples at 44100 Hz give 0.500000.
        const bool ok = decodeWavBase64 (record.getProperty ("base64", {}).toString(), audio, rate);
        line << " loopEndSec=" << juce::String ((double) record.getProperty ("loopEndSec", 0.0), 6)
             << " audioSec=" << juce::String (ok && rate > 0.0 ? audio.getNumSamples() / rate : 0.0, 6);
        dump (record, "phrase-" + juce::String (++phrases) + ".wav");
    }
    else if (type == "exportState")
    {
        juce::MemoryBlock bytes;
        decodeBase64Strict (record.getProperty ("base64", {}).toString(), bytes);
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

juce::String BridgeLog::dump (const juce::var& record, const juce::String& name) const
{
    juce::MemoryBlock bytes;
    // The order matters: nothing is decoded without an absolute folder, and nothing is written
    // after a failed decode.
    if (! juce::File::isAbsolutePath (dumpFolder)
        || ! decodeBase64Strict (record.getProperty ("base64", {}).toString(), bytes)
        || ! juce::File (dumpFolder).getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()))
        return {};
    return name;
}

} // namespace tamberlo
