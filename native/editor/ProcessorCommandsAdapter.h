/*
 * Lets code that knows just the ProcessorCommands interface drive a SablewickProcessor. The object
 * holds nothing but a reference to that processor, so it keeps no state of its own between calls.
 * Audio and file bytes come in as rvalue references, so a caller has to give up its buffer with
 * std::move and must not count on its contents afterwards.
 */
#pragma once

#include "bridge/ProcessorCommands.h"

// A forward declaration is enough here, as the class stores a reference and calls nothing inline.
class SablewickProcessor;

namespace tamberlo
{

/// The bridge's ProcessorCommands carried out by the plugin's processor, one call each.
/// Message thread; the processor must outlive it.
class ProcessorCommandsAdapter final : public ProcessorCommands
{
public:
    explicit ProcessorCommandsAdapter (SablewickProcessor& target) : processor (target) {}

    bool isStandalone() const override;
    SavedSession savedSession() const override;
    void setUiState (const juce::String& json) override;
    void setSourceAudio (const juce::String& name, double bpm, bool demo, juce::MemoryBlock&& bytes) override;
    void setPreviewMain (juce::AudioBuffer<float>&& buffer, double sampleRate, double loopEndSec) override;
    void setPreviewShot (juce::AudioBuffer<float>&& buffer, double sampleRate) override;
    void previewShotStart (double fromSec) override;
    void previewPlay (double offsetSec) override;
    void previewArm (double offsetSec) override;
    void previewDuck (bool on) override;
    void previewGain (double gain) override;
    void previewStop() override;
    void setKitSample (int note, juce::AudioBuffer<float>&& buffer, double sampleRate, int group) override;
    void clearKit() override;
    void setKitMidi (bool on, float velCurve) override;
    void startCapture() override;
    void stopCapture() override;

private:
    SablewickProcessor& processor;
};

} // namespace tamberlo
