/*
 * Forwards the dispatcher's commands to the processor one for one, with no checks, state or
 * queueing of its own, so the processor's rules on ranges, order and threads apply unchanged.
 */
#include "ProcessorCommandsAdapter.h"

#include "audio/PluginProcessor.h"

namespace tamberlo
{

bool ProcessorCommandsAdapter::isStandalone() const { return processor.isStandalone(); }
SavedSession ProcessorCommandsAdapter::savedSession() const { return processor.savedSession(); }
void ProcessorCommandsAdapter::setUiState (const juce::String& json) { processor.setUiState (json); }

void ProcessorCommandsAdapter::setSourceAudio (const juce::String& name,
                                               double bpm,
                                               bool demo,
                                               juce::MemoryBlock&& bytes)
{
    // A named rvalue reference is itself an lvalue, so std::move is needed again to hand the bytes
    // on instead of copying them.
    processor.setSourceAudio (name, bpm, demo, std::move (bytes));
}

void ProcessorCommandsAdapter::setPreviewMain (juce::AudioBuffer<float>&& buffer, double sampleRate, double loopEndSec)
{
    // The caller must treat its buffer as spent after this call; the rate and loop end describe
    // the audio just handed over.
    processor.setPreviewMain (std::move (buffer), sampleRate, loopEndSec);
}

void ProcessorCommandsAdapter::setPreviewShot (juce::AudioBuffer<float>&& buffer, double sampleRate)
{
    processor.setPreviewShot (std::move (buffer), sampleRate);
}

void ProcessorCommandsAdapter::previewShotStart (double fromSec) { processor.previewShotStart (fromSec); }
void ProcessorCommandsAdapter::previewPlay (double offsetSec) { processor.previewPlay (offsetSec); }
void ProcessorCommandsAdapter::previewArm (double offsetSec) { processor.previewArm (offsetSec); }
void ProcessorCommandsAdapter::previewDuck (bool on) { processor.previewDuck (on); }
void ProcessorCommandsAdapter::previewGain (double gain) { processor.previewGain (gain); }
void ProcessorCommandsAdapter::previewStop() { processor.previewStop(); }

void ProcessorCommandsAdapter::setKitSample (int note, juce::AudioBuffer<float>&& buffer, double sampleRate, int group)
{
    // The note and group go through as given, neither clamped nor tested here, so an out-of-range
    // value reaches the processor as it is.
    processor.setKitSample (note, std::move (buffer), sampleRate, group);
}

void ProcessorCommandsAdapter::clearKit() { processor.clearKit(); }
void ProcessorCommandsAdapter::setKitMidi (bool on, float velCurve) { processor.setKitMidi (on, velCurve); }
void ProcessorCommandsAdapter::startCapture() { processor.startCapture(); }
void ProcessorCommandsAdapter::stopCapture() { processor.stopCapture(); }

} // namespace tamberlo
