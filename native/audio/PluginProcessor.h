#pragma once

#include "BarLineArming.h"
#include "HitQueue.h"
#include "HostPositionHold.h"
#include "InputCapture.h"
#include "KitVoices.h"
#include "PreviewSlot.h"
#include "SessionState.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/// The plugin's audio processor. Passes the track's audio through, mixes two preview voices
/// (a looping main voice that can wait for the host's next bar line, and a one-shot) into the
/// output, ducks the track's audio while they sound, records the input capture, plays kit
/// voices from MIDI note-ons and keeps the session record the host stores.
///
/// Threads: the host's audio thread runs processBlock; the message thread calls the command
/// methods; the direct-output device thread renders the previews while the host is silent.
/// The audio and device threads only try the locks.
class SablewickProcessor : public juce::AudioProcessor
{
public:
    using PreviewSlot = tamberlo::PreviewSlot;
    using SavedSession = tamberlo::SavedSession;

    static constexpr const char* productName = "Tamberlo";
    static constexpr const char* versionString = "0.1.61";

    SablewickProcessor();
    ~SablewickProcessor() override;

    //==============================================================================
    // Framework overrides.
    const juce::String getName() const override { return productName; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /// Host thread, normally with processing stopped: remembers the rate and re-makes the
    /// capture store (safe against the state push, "capture.wav" and a block still running).
    /// Leaves the voices, the kit and the session alone.
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    /// Real-time: capture, standalone silencing, ducking, kit voices, arming and previews.
    /// Never allocates (for up to 31 channels) and never waits.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /// Any thread the host chooses.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Preview commands. Message thread.

    /// Moves `buffer` into the main slot; a sounding main voice goes on at the same time position.
    void setPreviewMain (juce::AudioBuffer<float>&& buffer, double sampleRate, double loopEndSec);
    /// Moves `buffer` into the shot slot (loop end 0).
    void setPreviewShot (juce::AudioBuffer<float>&& buffer, double sampleRate);

    // Positions are brought inside the voice's slot before the audio thread sees them
    // (tamberlo::clampPositionSec): not finite or negative gives 0, a loop wraps, a one-shot
    // stops at its end. Each command changes the voices with previewLock held, which the audio
    // thread holds (by try-lock) while it starts an armed voice and renders: so a command never
    // lands between the audio thread's reading and writing of a position or a play state, and
    // the last command given is the one that holds.

    /// Plays the main voice at once from max(offsetSec, 0); a pending arm stays pending.
    void previewPlay (double offsetSec) noexcept;
    /// Arms the main voice to start from `offsetSec` on the host's next bar line.
    void previewArm (double offsetSec) noexcept;
    /// Starts the shot voice (already loaded) from max(fromSec, 0).
    void previewShotStart (double fromSec) noexcept;
    void previewDuck (bool on) noexcept { duckInput = on; }
    /// Sets the preview gain, clamped to 0..4; applied as a one-block ramp.
    void previewGain (double gain) noexcept;
    /// Stops both voices and any pending arm; positions and the ended count stay as they are.
    void previewStop() noexcept;

    /// Mixes one voice into `out`; see tamberlo::renderSlot. Called with previewLock held.
    static bool renderSlot (const PreviewSlot& slot,
                            bool loop,
                            std::atomic<double>& posSec,
                            juce::AudioBuffer<float>& out,
                            double outRate,
                            float g0,
                            float g1) noexcept
    {
        return tamberlo::renderSlot (slot, loop, posSec, out, outRate, g0, g1);
    }

    //==============================================================================
    // Input capture. Message thread. A start is applied by the audio thread at its next block.
    void startCapture() noexcept { capture.start(); }
    void stopCapture() noexcept { capture.stop(); }
    const tamberlo::InputCapture& getCapture() const noexcept { return capture; }
    /// The take so far as a 16-bit WAV ("capture.wav"); empty when nothing was recorded.
    juce::MemoryBlock captureWav() const;

    //==============================================================================
    // Session record. Any thread.
    SavedSession savedSession() const { return session.savedSession(); }
    void setUiState (const juce::String& json) { session.setUiState (json); }
    /// Sets the source loop; the previous bytes are released here, outside the session lock.
    void setSourceAudio (const juce::String& name, double bpm, bool demo, juce::MemoryBlock&& bytes);

    //==============================================================================
    // Kit voices. Message thread.
    void setKitSample (int note, juce::AudioBuffer<float>&& buffer, double sampleRate, int group)
    {
        kit.setKitSample (note, std::move (buffer), sampleRate, group);
    }
    void clearKit() { kit.clearKit(); }
    void setKitMidi (bool on, float velCurve) noexcept
    {
        kit.kitMidiOn = on;
        kit.setVelCurve (velCurve);
    }
    tamberlo::KitVoices& getKit() noexcept { return kit; }

    /// Note-ons seen by the plugin (not the standalone app); read by the editor's pump.
    tamberlo::HitQueue hitQueue;

    //==============================================================================
    /// Renders the preview voices on the system's audio output while the host has stopped
    /// calling processBlock. Device thread; try-lock only.
    class DirectOut : public juce::AudioIODeviceCallback
    {
    public:
        explicit DirectOut (SablewickProcessor& p) : processor (p) {}
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                               int numInputChannels,
                                               float* const* outputChannelData,
                                               int numOutputChannels,
                                               int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceStopped() override {}

    private:
        SablewickProcessor& processor;
    };

    /// The open direct-output device, if any (opened and closed by the editor). Message thread.
    std::unique_ptr<juce::AudioIODeviceType> directDeviceType;
    std::unique_ptr<juce::AudioIODevice> directDevice;
    DirectOut directOut{ *this };
    std::atomic<double> directRate{ 0.0 };
    /// Stops and releases the direct-output device. Message thread.
    void closeDirectOutput();

    /// The monotonic clock behind lastBlockMs, in milliseconds.
    static double nowMs() noexcept { return juce::Time::getMillisecondCounterHiRes(); }

    bool isStandalone() const noexcept { return wrapperType == wrapperType_Standalone; }

    //==============================================================================
    // Published state. Written by the threads named; read by the editor's state push.
    std::atomic<double> hostBpm{ 0.0 };
    std::atomic<int> hostPlaying{ 0 };
    std::atomic<double> lastBlockMs{ 0.0 };

    std::atomic<int> mainPlaying{ 0 };
    std::atomic<double> mainPosSec{ 0.0 };
    std::atomic<int> shotPlaying{ 0 };
    std::atomic<double> shotPosSec{ 0.0 };
    std::atomic<int> shotEndedCount{ 0 };
    /// Armed starts of the main voice so far: each increase means an armed audition dropped in.
    /// The editor's push carries it, so an arm that starts between two pushes is still heard of.
    std::atomic<int> armedStartCount{ 0 };
    std::atomic<int> armed{ 0 };
    std::atomic<double> armFromSec{ 0.0 };
    /// Counts "previewArm" commands (written under previewLock).
    std::atomic<unsigned> armGeneration{ 0 };
    std::atomic<bool> duckInput{ false };
    std::atomic<float> targetGain{ 1.0f };

    double getCurrentRate() const noexcept { return currentRate; }

    /// For tests that hold the lock on another thread.
    juce::CriticalSection& previewLockForTesting() noexcept { return previewLock; }

private:
    void duckTrackAudio (juce::AudioBuffer<float>& buffer) noexcept;
    void renderPreviews (juce::AudioBuffer<float>& out, double outRate) noexcept;
    void renderPreviewsFrom (juce::AudioBuffer<float>& buffer, int offset) noexcept;
    /// Starts an armed main voice when its bar line falls in this block (or a start was due
    /// while previewLock was busy); the first sample the previews may write. Audio thread,
    /// previewLock held.
    int startArmedVoice (const tamberlo::HostPosition& host, int numSamples) noexcept;

    juce::CriticalSection previewLock;
    PreviewSlot mainSlot, shotSlot;
    float rampGain = 1.0f;  // under previewLock
    float inputGain = 1.0f; // audio thread only
    /// The arm whose start fell due in a block that found previewLock busy. Audio thread only.
    unsigned missedArmGeneration = ~0u;
    double currentRate = 44100.0;
    /// The host's last reported position, carried across blocks that report none. Audio thread.
    tamberlo::HostPositionHold heldPosition;

    tamberlo::InputCapture capture;
    tamberlo::SessionState session;
    tamberlo::KitVoices kit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SablewickProcessor)
};

/// Makes the window of `processor` (createEditor's result). Defined with the editor, so the
/// processor's code names nothing of it. Message thread.
juce::AudioProcessorEditor* createSablewickEditor (SablewickProcessor& processor);
