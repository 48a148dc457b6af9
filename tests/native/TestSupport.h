#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tamberlo::test
{

/// A play head that reports whatever the test sets, or nothing at all.
struct FakePlayHead : juce::AudioPlayHead
{
    bool hasPosition = true;
    juce::Optional<double> bpm;
    juce::Optional<double> ppq;
    juce::Optional<juce::AudioPlayHead::TimeSignature> signature;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setTimeSignature (signature);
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

} // namespace tamberlo::test
