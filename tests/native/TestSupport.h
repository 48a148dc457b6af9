#pragma once

#include "audio/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace juce
{
// The framework's own step of its message loop (the modal loops that wrap it are switched off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tamberlo::test
{

/// A play head that reports whatever the test sets, or nothing at all.
struct FakePlayHead : juce::AudioPlayHead
{
    bool hasPosition = true;
    juce::Optional<double> bpm;
    juce::Optional<double> ppq;
    juce::Optional<juce::AudioPlayHead::TimeSignature> signature;
    juce::Optional<double> seconds;
    juce::Optional<int64_t> bar;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setTimeSignature (signature);
        info.setTimeInSeconds (seconds);
        info.setBarCount (bar);
        info.setIsPlaying (playing);
        return info;
    }
};

/// Makes processors as a plugin host or as the standalone wrapper would.
inline std::unique_ptr<SablewickProcessor>
makeProcessor (double rate = 48000.0,
               int blockSize = 512,
               juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3,
               juce::AudioChannelSet layout = juce::AudioChannelSet::stereo())
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<SablewickProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    processor->setBusesLayout (buses);
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

/// A buffer whose every sample, in every channel, is `value`.
inline juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
    return buffer;
}

/// Runs one block of silence (or of `input`) through the processor and returns it.
inline juce::AudioBuffer<float> runBlock (SablewickProcessor& p, int samples, float input = 0.0f, int channels = 2)
{
    auto buffer = constantBuffer (channels, samples, input);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return buffer;
}

/// A WAV file written by the framework's writer, as base64: channel c holds value × (c + 1) ÷ channels.
inline juce::String frameworkWav (int channels, int frames, double rate, int bits, float value)
{
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate, (unsigned) channels, bits, {}, 0));
        juce::AudioBuffer<float> buffer (channels, frames);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value * (float) (c + 1) / (float) channels,
                                               frames);
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

/// A fresh folder of its own, removed with everything in it at the end of the test.
struct TempFolder
{
    juce::File folder = juce::File::createTempFile ("tamberlo-test");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    void touch (const char* name) const { folder.getChildFile (name).replaceWithText ("x"); }
};

/// Runs the message loop until `done` holds or `timeoutMs` passes; returns `done()`.
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return done();
}

/// Runs the message loop for `ms` milliseconds.
inline void pumpMessagesFor (int ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}

} // namespace tamberlo::test
