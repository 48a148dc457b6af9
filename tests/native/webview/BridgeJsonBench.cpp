// Reading a page record against its size: a "previewBuffer" record whose base64 field holds
// 1–16 MB, a record of 12,500–200,000 distinct keys (refused), and an array of 4,000–64,000
// eight-field records (read). Each beside a memcpy of the same text.
#include "webview/BridgeJson.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace
{
std::string audioRecord (size_t base64Bytes)
{
    // Q belongs to the base64 alphabet, so the field is well formed at any length divisible by
    // four. The count is of encoded characters, not decoded bytes.
    return R"({"id":"zkToNative","payload":{"type":"previewBuffer","loopEndSec":1.5,"base64":")"
           + std::string (base64Bytes, 'Q') + "\"}}";
}

std::string manyKeysRecord (int keys)
{
    // Two keys give {"k0":0,"k1":0}; the comma goes before every key but the first.
    std::string text = "{";
    for (int i = 0; i < keys; ++i)
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":0";
    return text + "}";
}

std::string manyRecords (int records)
{
    std::string text = "[";
    for (int i = 0; i < records; ++i)
        text += std::string (i > 0 ? "," : "")
                + R"({"type":"hostKey","vk":65,"up":false,"repeat":false,"alt":false,"right":true,"n":)"
                + std::to_string (i) + R"(,"s":"x"})";
    return text + "]";
}

// Times one read of the whole text per iteration. A void result means the text was refused, so
// valid says which outcome to expect, and the other one marks the run as an error instead of
// giving a time for the wrong path.
void readRecord (benchmark::State& state, const std::string& text, bool valid)
{
    for (auto _ : state)
    {
        const auto value = tamberlo::webview::bridgeJson::read (text.data(), text.size());
        if (value.isVoid() == valid)
            state.SkipWithError ("unexpected outcome");
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
    // Complexity is fitted against the bytes of text, not the number of keys or records, so the
    // curves can be compared.
    state.SetComplexityN ((int64_t) text.size());
    state.counters["MB"] = (double) text.size() / 1.0e6;
}

void bridgeRecordMemcpy (benchmark::State& state)
{
    const auto text = audioRecord ((size_t) state.range (0));
    // Allocated before the loop, so that the timing covers the copy alone.
    std::string copy (text.size(), ' ');
    for (auto _ : state)
    {
        std::memcpy (copy.data(), text.data(), text.size());
        // Makes the compiler assume the memory is read, so it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
}

void bridgeRecordWithAudio (benchmark::State& state)
{
    readRecord (state, audioRecord ((size_t) state.range (0)), true);
}
void bridgeRecordOfManyKeys (benchmark::State& state)
{
    readRecord (state, manyKeysRecord ((int) state.range (0)), false);
}
void bridgeRecordsInAnArray (benchmark::State& state) { readRecord (state, manyRecords ((int) state.range (0)), true); }
} // namespace

// The multiplier of 4 gives sizes of 1, 4 and 16 MiB, the same as for the audio record, so the two
// can be read side by side.
BENCHMARK (bridgeRecordMemcpy)->RangeMultiplier (4)->Range (1 << 20, 16 << 20)->Unit (benchmark::kMillisecond);
BENCHMARK (bridgeRecordWithAudio)
    ->RangeMultiplier (4)
    ->Range (1 << 20, 16 << 20)
    ->Unit (benchmark::kMillisecond)
    ->Complexity (benchmark::oN);
// Between the two ends the library picks powers of two: 12,500, then 16,384 up to 131,072, then
// 200,000.
BENCHMARK (bridgeRecordOfManyKeys)
    ->RangeMultiplier (2)
    ->Range (12500, 200000)
    ->Unit (benchmark::kMillisecond)
    ->Complexity (benchmark::oN);
BENCHMARK (bridgeRecordsInAnArray)
    ->RangeMultiplier (2)
    ->Range (4000, 64000)
    ->Unit (benchmark::kMillisecond)
    ->Complexity (benchmark::oN);
