/*
 * Turns the note-ons of a block into sampler voices and mixes them into the output. process first
 * hands each note-on that has a sample to startNote, which picks a voice and chokes others of the
 * same group, then lets renderVoice advance the busy voices. A voice holds a note number, not a
 * sample, so it looks its slot up again in each block and follows whatever is loaded then. kitLock
 * covers slots and voices together: the loading methods wait for it, while the audio thread only
 * tries it.
 */
#include "KitVoices.h"

#include <cmath>

namespace tamberlo
{

namespace
{
    bool playable (const KitVoices::KitSlot& slot) noexcept
    {
        return slot.buffer.getNumSamples() > 1 && slot.buffer.getNumChannels() > 0 && slot.sampleRate > 0.0;
    }
} // namespace

void KitVoices::setKitSample (int note, juce::AudioBuffer<float>&& buffer, double sampleRate, int group)
{
    if (note < 0 || note >= numNotes)
        return;

    juce::AudioBuffer<float> previous (std::move (buffer));
    {
        const juce::ScopedLock lock (kitLock);
        auto& slot = slots[(size_t) note];
        std::swap (slot.buffer, previous);
        slot.sampleRate = sampleRate;
        slot.group = group;
        kitLoaded[(size_t) note] = playable (slot);
    }
}

void KitVoices::clearKit()
{
    // Declared before the lock, so it is destroyed after it and the old buffers are freed with the
    // lock released.
    std::array<juce::AudioBuffer<float>, numNotes> released;
    const juce::ScopedLock lock (kitLock);
    for (int n = 0; n < numNotes; ++n)
    {
        kitLoaded[(size_t) n] = false;
        std::swap (slots[(size_t) n].buffer, released[(size_t) n]);
        slots[(size_t) n].sampleRate = 0.0;
    }
    // Without this, a sample loaded before the next block would be picked up midway by an old
    // voice.
    for (auto& v : voices)
        v = KitVoice{};
}

void KitVoices::setVelCurve (float curve) noexcept
{
    // NaN would pass through the clamp below, as its comparisons fail.
    if (! std::isfinite (curve))
        curve = 1.0f;
    velCurve = juce::jlimit (0.25f, 4.0f, curve);
}

float KitVoices::velocityGain (int velocity, float curve) noexcept
{
    const float v = (float) juce::jmin (velocity, 127) / 127.0f;
    // With curve 1, velocity 127 gives 0.9 and 64 gives about 0.32; curve 2 lowers the latter to
    // about 0.12.
    return 0.9f * std::pow (std::pow (v, curve), 1.5f);
}

void KitVoices::process (juce::AudioBuffer<float>& out,
                         const juce::MidiBuffer& midi,
                         double sampleRate,
                         HitQueue* hits) noexcept
{
    if (sampleRate <= 0.0)
        return;
    const juce::ScopedTryLock lock (kitLock);
    if (! lock.isLocked())
        return;

    const int numSamples = out.getNumSamples();
    // Switching this off stops new hits, but sounding voices still play out below.
    if (kitMidiOn.load())
    {
        // The raw bytes of each event: building a juce::MidiMessage allocates for an event longer
        // than eight bytes (device SysEx such as timecode or identity replies).
        for (const auto metadata : midi)
        {
            const auto* bytes = metadata.data;
            // A note-on with velocity 0 is a note-off; a data byte with its top bit set makes
            // the event malformed (and its note would lie outside the kit).
            if (metadata.numBytes < 3 || (bytes[0] & 0xf0) != 0x90 || ((bytes[1] | bytes[2]) & 0x80) != 0
                || bytes[2] == 0)
                continue;
            const int note = bytes[1];
            const int velocity = bytes[2];
            const bool canPlay = playable (slots[(size_t) note]);
            if (hits != nullptr)
                hits->push ({ note, velocity, canPlay });
            if (canPlay)
                startNote (note, velocity, metadata.samplePosition, numSamples);
        }
    }

    // At 48 kHz the choke fade takes 1440 samples, each lowering the level by 1/1440.
    const auto fadeStep = (float) (1.0 / (chokeFadeSec * sampleRate));
    for (auto& v : voices)
    {
        if (v.note < 0)
            continue;
        const auto& slot = slots[(size_t) v.note];
        if (! playable (slot))
        {
            v = KitVoice{};
            continue;
        }
        // A 44100 Hz sample at 48 kHz advances 0.91875 source frames per output sample.
        renderVoice (v, out, slot.sampleRate / sampleRate, fadeStep);
    }
}

void KitVoices::startNote (int note, int velocity, int sampleOffset, int numSamples) noexcept
{
    // A repeated note restarts its own voice unless that one is already fading, so of two
    // successive hits on one note in a block only the later sounds. Failing that, a free voice is
    // taken, then the one furthest into its sample.
    KitVoice* chosen = nullptr;
    for (auto& v : voices)
        if (v.note == note && ! v.releasing)
        {
            chosen = &v;
            break;
        }
    if (chosen == nullptr)
        for (auto& v : voices)
            if (v.note < 0)
            {
                chosen = &v;
                break;
            }
    if (chosen == nullptr)
    {
        chosen = &voices[0];
        for (auto& v : voices)
            if (v.pos > chosen->pos)
                chosen = &v;
    }

    const int group = slots[(size_t) note].group;
    // Other notes of the group fade out, since stopping dead would click. Rendering follows all
    // the note-ons, so the fade starts with the voice's first sample in this block.
    if (group != 0)
        for (auto& v : voices)
            if (&v != chosen && v.note >= 0 && v.note != note && slots[(size_t) v.note].group == group)
                v.releasing = true;

    chosen->note = note;
    chosen->pos = 0.0;
    chosen->startOffset = juce::jlimit (0, juce::jmax (0, numSamples - 1), sampleOffset);
    chosen->velGain = velocityGain (velocity, velCurve.load());
    chosen->fade = 1.0f;
    chosen->releasing = false;
}

void KitVoices::renderVoice (KitVoice& v, juce::AudioBuffer<float>& out, double step, float fadeStep) noexcept
{
    const auto& slot = slots[(size_t) v.note];
    const int count = slot.buffer.getNumSamples();
    const int srcChannels = slot.buffer.getNumChannels();
    const int numSamples = out.getNumSamples();
    const int channels = juce::jmin (out.getNumChannels(), maxOutputChannels);
    const int start = v.startOffset;
    // The offset counts for the voice's first block only; later blocks continue from sample 0.
    v.startOffset = 0;

    const float* src[maxOutputChannels];
    float* dst[maxOutputChannels];
    for (int c = 0; c < channels; ++c)
    {
        src[c] = slot.buffer.getReadPointer (juce::jmin (c, srcChannels - 1));
        dst[c] = out.getWritePointer (c);
    }

    for (int j = start; j < numSamples; ++j)
    {
        // Tested before any read, so a voice whose slot received a shorter sample is freed instead
        // of reading past the end.
        if (v.pos >= (double) (count - 1) || v.fade <= 0.0f)
        {
            v = KitVoice{};
            return;
        }
        const int i = (int) v.pos;
        const int i1 = juce::jmin (i + 1, count - 1);
        const auto frac = (float) (v.pos - (double) i);
        const float gain = v.fade * v.velGain;
        for (int c = 0; c < channels; ++c)
        {
            const float value = src[c][i] + (src[c][i1] - src[c][i]) * frac;
            // value - value is 0 for a finite number and NaN otherwise, which fails the
            // comparison.
            dst[c][j] += (value - value == 0.0f ? value : 0.0f) * gain; // non-finite samples add nothing
        }
        v.pos += step;
        if (v.releasing)
            v.fade -= fadeStep;
    }
}

} // namespace tamberlo
