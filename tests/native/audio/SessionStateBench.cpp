// Reading a host's state blob against its size: the session's own blob holding a source loop
// of 1–16 MB (read), a blob of 20,000–320,000 empty properties and one whose property holds an
// array of 125,000–2,000,000 values (both refused unread). Beside a memcpy of the same bytes.
#include "audio/SessionState.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The blob comes from the session's own writer, so readBlob is expected to accept it. It is
// slightly larger than `wavBytes`, because the names and the other fields are stored too.
std::vector<uint8_t> sessionBlob (size_t wavBytes)
{
    tamberlo::SessionState session;
    session.setUiState ("{\"fill\":\"d-01\"}");
    juce::MemoryBlock wav (wavBytes, true);
    // The `false` says the source is not a demo. A demo's audio is left out of the blob, and its
    // size would then no longer follow `wavBytes`.
    session.setSourceAudio ("Loop.wav", 96.0, false, wav);
    juce::MemoryBlock blob;
    session.writeBlob (blob);
    return { blob.begin(), blob.end() };
}

// Writes the framework's compressed integer: a byte giving how many bytes follow, then those
// bytes, lowest first. 20,000 (0x4E20) becomes 04 20 4E 00 00. The four-byte form is used for
// small values too, so a count takes five bytes whatever its value.
void appendCount (std::vector<uint8_t>& bytes, uint32_t n)
{
    bytes.push_back (4);
    for (int b = 0; b < 4; ++b)
        bytes.push_back ((uint8_t) (n >> (8 * b)));
}

std::vector<uint8_t> manyPropertiesBlob (int properties)
{
    std::vector<uint8_t> bytes{ 'S', 'a', 'b', 'l', 'e', 'w', 'i', 'c', 'k', 0 };
    appendCount (bytes, (uint32_t) properties);
    // The index makes the names distinct, so no property repeats an earlier one. "p7" takes four
    // bytes: two letters, the terminator and a zero value size.
    for (int i = 0; i < properties; ++i)
    {
        const auto name = "p" + std::to_string (i);
        bytes.insert (bytes.end(), name.begin(), name.end());
        bytes.push_back (0);
        bytes.push_back (0); // a void value
    }
    bytes.push_back (0); // no children
    return bytes;
}

std::vector<uint8_t> bigArrayBlob (int elements)
{
    std::vector<uint8_t> bytes{ 'S', 'a', 'b', 'l', 'e', 'w', 'i', 'c', 'k', 0, 1, 1, 'x', 0 };
    // The 6 is one marker byte plus the five bytes of the count, so 125,000 one-byte elements give
    // a size of 125,006.
    appendCount (bytes, (uint32_t) (elements + 6)); // the value's size: marker, count, elements
    bytes.push_back (7);                            // an array
    appendCount (bytes, (uint32_t) elements);
    bytes.insert (bytes.end(), (size_t) elements, 0); // void elements
    bytes.push_back (0);                              // no children
    return bytes;
}

// A result other than `accepted` marks the run as an error, so a quick refusal cannot be reported
// as a quick read.
void readBlob (benchmark::State& state, const std::vector<uint8_t>& blob, bool accepted)
{
    tamberlo::SessionState session;
    for (auto _ : state)
        if (session.readBlob (blob.data(), (int) blob.size()) != accepted)
            state.SkipWithError ("unexpected outcome");
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) blob.size());
    // N is the blob's size in bytes, not the benchmark's argument, which may count properties or
    // elements.
    state.SetComplexityN ((int64_t) blob.size());
    state.counters["MB"] = (double) blob.size() / 1.0e6;
}

void copyBytes (benchmark::State& state, const std::vector<uint8_t>& blob)
{
    std::vector<uint8_t> copy (blob.size());
    for (auto _ : state)
    {
        std::memcpy (copy.data(), blob.data(), blob.size());
        // Makes the compiler treat the copied bytes as used, so the memcpy is not removed.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) blob.size());
    state.counters["MB"] = (double) blob.size() / 1.0e6;
}

void stateBlobWithSourceLoop (benchmark::State& state)
{
    // The blob is built before the timed loop begins, so only reading it is measured.
    readBlob (state, sessionBlob ((size_t) state.range (0)), true);
}
void stateBlobMemcpy (benchmark::State& state) { copyBytes (state, sessionBlob ((size_t) state.range (0))); }
void stateBlobOfManyProperties (benchmark::State& state)
{
    readBlob (state, manyPropertiesBlob ((int) state.range (0)), false);
}
void stateBlobWithALargeArray (benchmark::State& state)
{
    readBlob (state, bigArrayBlob ((int) state.range (0)), false);
}
} // namespace

// Runs at 1, 4 and 16 MiB, the same sizes as the source loop below, so the two can be compared.
BENCHMARK (stateBlobMemcpy)->RangeMultiplier (4)->Range (1 << 20, 16 << 20)->Unit (benchmark::kMillisecond);
BENCHMARK (stateBlobWithSourceLoop)
    ->RangeMultiplier (4)
    ->Range (1 << 20, 16 << 20)
    ->Unit (benchmark::kMillisecond)
    ->Complexity (benchmark::oN);
// The steps between the ends are powers of the multiplier, not multiples of the lower bound:
// 20,000, 32,768, 65,536, 131,072, 262,144 and 320,000.
BENCHMARK (stateBlobOfManyProperties)
    ->RangeMultiplier (2)
    ->Range (20000, 320000)
    ->Unit (benchmark::kMillisecond)
    ->Complexity (benchmark::oN);
// By the same stepping this runs at 125,000, 262,144, 1,048,576 and 2,000,000 elements.
BENCHMARK (stateBlobWithALargeArray)
    ->RangeMultiplier (4)
    ->Range (125000, 2000000)
    ->Unit (benchmark::kMillisecond)
    ->Complexity (benchmark::oN);
