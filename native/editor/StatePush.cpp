/*
 * Builds the state record by reading the processor's capture and its atomics one after another
 * into a dynamic object.
 */
#include "StatePush.h"

#include "audio/PluginProcessor.h"

namespace tamberlo
{

juce::var makeStatePush (const SablewickProcessor& processor, int captureId, bool previewSilent)
{
    const auto& capture = processor.getCapture();
    // Reference-counted: the var returned at the end takes ownership, so there is nothing to
    // delete here.
    auto* state = new juce::DynamicObject();
    state->setProperty ("capturing", capture.isCapturing());
    state->setProperty ("seconds", capture.seconds());
    // Each atomic is loaded on its own, so the fields are not one snapshot; the audio side may
    // move on between two of them.
    state->setProperty ("hostBpm", processor.hostBpm.load());
    state->setProperty ("captureId", captureId);
    // True while either of the two players, main or shot, is running.
    state->setProperty ("previewPlaying", processor.mainPlaying.load() != 0 || processor.shotPlaying.load() != 0);
    state->setProperty ("previewArmed", processor.armed.load() != 0);
    state->setProperty ("hostPlaying", processor.hostPlaying.load() != 0);
    state->setProperty ("previewEnded", processor.shotEndedCount.load());
    state->setProperty ("previewSilent", previewSilent);
    state->setProperty ("version", SablewickProcessor::versionString);
    // After the documented fields, so their order stays as it was.
    state->setProperty ("previewStarted", processor.armedStartCount.load());
    if (capture.isCapturing())
    {
        juce::Array<juce::var> peaks;
        for (const float peak : capture.peakOverview())
            peaks.add ((double) peak);
        state->setProperty ("peaks", peaks);
    }
    return juce::var (state);
}

} // namespace tamberlo
