// processBlock at 48 kHz in 512-sample stereo blocks, against a copy of the same audio as the
// baseline. Reported per output sample (frames × channels) by the "s/sample" counter.
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace tamberlo::test;

namespace
{
constexpr int blockSize = 512;
constexpr int channels = 2;

juce::AudioBuffer<float> noise (int numChannels, int samples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, samples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    return buffer;
}

void reportPerSample (benchmark::State& state)
{
    // Seconds per output sample; printed with an SI prefix ("4.1n" is 4.1 ns).
    state.counters["s/sample"] = benchmark::Counter ((double) (state.iterations() * blockSize * channels),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

enum Scene
{
    idle,
    mainVoice,
    bothVoices,
    everything
};

void processBlock (benchmark::State& state)
{
    const auto scene = (Scene) state.range (0);
    auto p = makeProcessor (48000.0, blockSize);
    p->setPreviewMain (noise (2, 4 * 96000, 1), 48000.0, 0.0);
    p->setPreviewShot (noise (2, 60 * 48000, 2), 44100.0);
    if (scene >= mainVoice)
        p->previewPlay (0.0);
    if (scene >= bothVoices)
        p->previewShotStart (0.0);
    juce::MidiBuffer midi;
    if (scene == everything)
    {
        for (int n = 0; n < 24; ++n)
            p->setKitSample (36 + n, noise (2, 10 * 48000, 10 + n), 48000.0, 0);
        for (int n = 0; n < 24; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (10, 36 + n, (juce::uint8) 100), n);
        p->previewDuck (true);
    }

    auto buffer = noise (channels, blockSize, 3);
    juce::MidiBuffer none;
    int block = 0;
    for (auto _ : state)
    {
        if (scene == everything && block % 512 == 0)
        {
            // Restart the 24 kit voices before their 10 s samples end, and the take before
            // it fills, so everything stays busy for the whole measurement.
            if (block % 4096 == 0)
                p->startCapture();
            p->processBlock (buffer, midi);
        }
        else
        {
            p->processBlock (buffer, none);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        if (scene >= bothVoices && p->shotPlaying.load() == 0)
            p->previewShotStart (0.0); // keep the one-shot sounding for the whole measurement
        ++block;
    }
    reportPerSample (state);
}

void copyBaseline (benchmark::State& state)
{
    auto source = noise (channels, blockSize, 4);
    juce::AudioBuffer<float> dest (channels, blockSize);
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            std::memcpy (dest.getWritePointer (c), source.getReadPointer (c), sizeof (float) * blockSize);
        benchmark::DoNotOptimize (dest.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    reportPerSample (state);
}
} // namespace

BENCHMARK (copyBaseline);
BENCHMARK (processBlock)->ArgName ("scene")->Arg (idle)->Arg (mainVoice)->Arg (bothVoices)->Arg (everything);
