#pragma once

#include "audio/SessionState.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tamberlo
{

/// The processor's command surface as the bridge sees it: the calls a page request turns into.
/// Each call's contract (clamping, locking, what the audio thread sees) is the processor's; see
/// SablewickProcessor. Message thread, every member.
class ProcessorCommands
{
public:
    virtual ~ProcessorCommands() = default;

    /// True for the standalone app: its first page start offers no session.
    virtual bool isStandalone() const = 0;

    // Session record.
    virtual SavedSession savedSession() const = 0;
    virtual void setUiState (const juce::String& json) = 0;
    virtual void setSourceAudio (const juce::String& name, double bpm, bool demo, juce::MemoryBlock&& bytes) = 0;

    // Preview voices.
    virtual void setPreviewMain (juce::AudioBuffer<float>&& buffer, double sampleRate, double loopEndSec) = 0;
    virtual void setPreviewShot (juce::AudioBuffer<float>&& buffer, double sampleRate) = 0;
    virtual void previewShotStart (double fromSec) = 0;
    virtual void previewPlay (double offsetSec) = 0;
    virtual void previewArm (double offsetSec) = 0;
    virtual void previewDuck (bool on) = 0;
    virtual void previewGain (double gain) = 0;
    virtual void previewStop() = 0;

    // Kit voices.
    virtual void setKitSample (int note, juce::AudioBuffer<float>&& buffer, double sampleRate, int group) = 0;
    virtual void clearKit() = 0;
    virtual void setKitMidi (bool on, float velCurve) = 0;

    // Input capture.
    virtual void startCapture() = 0;
    virtual void stopCapture() = 0;
};

} // namespace tamberlo
