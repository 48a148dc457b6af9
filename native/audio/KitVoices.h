#pragma once

#include "HitQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace tamberlo
{

/// A small drum sampler: one sample per MIDI note with an optional choke group, played by up
/// to 24 voices from note-ons in the block's MIDI buffer.
class KitVoices
{
public:
    static constexpr int numNotes = 128;
    static constexpr int numVoices = 24;
    static constexpr double chokeFadeSec = 0.03;
    /// Output channels the voices write; more are left silent (hosts give this plugin two).
    static constexpr int maxOutputChannels = 32;

    struct KitSlot
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0; ///< 0 = empty
        int group = 0;           ///< choke group, 0 = none
    };

    struct KitVoice
    {
        int note = -1; ///< −1 = free
        double pos = 0.0;
        int startOffset = 0;
        float velGain = 0.0f;
        float fade = 1.0f;
        bool releasing = false;
    };

    /// Loads a note's sample; notes outside 0..127 are ignored. Voices playing the note go on
    /// reading the new buffer at their position. The previous buffer is released after the lock.
    /// Message thread; waits for the kit lock.
    void setKitSample (int note, juce::AudioBuffer<float>&& buffer, double sampleRate, int group);

    /// Empties every slot and frees every voice. Message thread; waits for the kit lock.
    void clearKit();

    /// Stores the velocity curve exponent, clamped to 0.25..4. Any thread.
    void setVelCurve (float curve) noexcept;
    float getVelCurve() const noexcept { return velCurve.load(); }

    /// Gain for a note-on velocity with the current curve.
    static float velocityGain (int velocity, float curve) noexcept;

    /// The kit step of the block function: handles the block's note-ons (pushing each to
    /// `hits` when it is not null) and mixes the voices into `out`. Skips everything when the
    /// kit lock is busy or the rate is unknown.
    ///
    /// Real-time: audio thread; try-lock only, no allocation.
    void
    process (juce::AudioBuffer<float>& out, const juce::MidiBuffer& midi, double sampleRate, HitQueue* hits) noexcept;

    std::atomic<bool> kitMidiOn{ true };
    std::array<std::atomic<bool>, numNotes> kitLoaded{};

    /// For tests that hold the lock on another thread.
    juce::CriticalSection& kitLockForTesting() noexcept { return kitLock; }

    /// Test access to a voice (under no lock: only while no block runs).
    const KitVoice& voice (int index) const noexcept { return voices[(size_t) index]; }

private:
    void startNote (int note, int velocity, int sampleOffset, int numSamples) noexcept;
    void renderVoice (KitVoice& v, juce::AudioBuffer<float>& out, double step, float fadeStep) noexcept;

    juce::CriticalSection kitLock;
    std::array<KitSlot, numNotes> slots;
    std::array<KitVoice, numVoices> voices;
    std::atomic<float> velCurve{ 1.0f };
};

} // namespace tamberlo
