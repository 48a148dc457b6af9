// The native stretch of an 8-bar 48 kHz stereo drum loop at the ratios a page typically asks
// for. The "x realtime" counter is the loop's duration divided by the time the stretch took.
#include "bridge/ServiceJobs.h"
#include "bridge/TimeStretch.h"
#include "codec/WavBridgeCodec.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 48000.0;
constexpr double bpm = 120.0;
constexpr int bars = 8;

/// Kick, snare and hat strokes on a 16th grid: decaying tones and noise bursts.
juce::AudioBuffer<float> drumLoop()
{
    const int sixteenth = (int) (rate * 15.0 / bpm);
    const int length = sixteenth * 16 * bars;
    juce::AudioBuffer<float> loop (2, length);
    loop.clear();
    juce::Random random (5);
    for (int step = 0; step < 16 * bars; ++step)
    {
        const int at = step * sixteenth;
        const bool kick = step % 8 == 0, snare = step % 8 == 4;
        for (int i = 0; i < sixteenth * 2 && at + i < length; ++i)
        {
            const double t = i / rate;
            float v = 0.15f * (random.nextFloat() * 2.0f - 1.0f) * (float) std::exp (-t * 60.0); // hat
            if (kick)
                v += 0.8f * (float) (std::sin (juce::MathConstants<double>::twoPi * 55.0 * t) * std::exp (-t * 12.0));
            if (snare)
                v += 0.5f * (random.nextFloat() * 2.0f - 1.0f) * (float) std::exp (-t * 25.0);
            for (int c = 0; c < 2; ++c)
                loop.getWritePointer (c)[at + i] += v;
        }
    }
    return loop;
}

void stretchLoop (benchmark::State& state)
{
    const double ratio = (double) state.range (0) / 100.0;
    const auto loop = drumLoop();
    for (auto _ : state)
    {
        auto out = tamberlo::stretchToLength (loop, rate, ratio);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    const double loopSec = loop.getNumSamples() / rate;
    state.counters["x realtime"] =
        benchmark::Counter (loopSec * (double) state.iterations(), benchmark::Counter::kIsRate);
}

/// The whole background job: the stretch, the float WAV and its base64 answer.
void stretchJob (benchmark::State& state)
{
    const tamberlo::StretchJob job{ "bench", std::make_shared<const juce::AudioBuffer<float>> (drumLoop()), rate,
                                    (double) state.range (0) / 100.0 };
    for (auto _ : state)
        benchmark::DoNotOptimize (job.run());
    const double loopSec = job.clip->getNumSamples() / rate;
    state.counters["x realtime"] =
        benchmark::Counter (loopSec * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void encodeStretchAnswer (benchmark::State& state)
{
    const auto loop = drumLoop();
    for (auto _ : state)
        benchmark::DoNotOptimize (tamberlo::encodeFloatWavBase64 (loop, rate).length());
}
} // namespace

BENCHMARK (stretchLoop)->ArgName ("ratio%")->Arg (90)->Arg (125)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (stretchJob)->ArgName ("ratio%")->Arg (90)->Arg (125)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (encodeStretchAnswer)->Unit (benchmark::kMillisecond);
