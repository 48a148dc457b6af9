// Decoding the audio field of a large "previewBuffer": a 10 MB base64 WAV, 24-bit stereo at
// 48 kHz, as the page sends it.
#include "codec/WavBridgeCodec.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
juce::String tenMegabyteWav()
{
    const int frames = 1310720; // 7.5 MB of 24-bit stereo, 10 MB as base64
    juce::AudioBuffer<float> buffer (2, frames);
    juce::Random random (9);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

void decodeTenMegabyteWav (benchmark::State& state)
{
    const auto text = tenMegabyteWav();
    for (auto _ : state)
    {
        juce::AudioBuffer<float> out;
        double rate = 0.0;
        benchmark::DoNotOptimize (tamberlo::decodeWavBase64 (text, out, rate));
    }
    state.counters["MB base64"] = (double) text.length() / 1.0e6;
}
} // namespace

BENCHMARK (decodeTenMegabyteWav)->Unit (benchmark::kMillisecond);
